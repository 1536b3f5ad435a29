// browser_rules.h — the file browser's text and geometry rules as plain functions, so the
// page handlers stay short and the rules are tested without a page.
//
//   char e[BROWSER_ENTRY_SIZE];
//   if (browser_dir_entry(e, "data [DIR]")) store(e);          // "[DIR]data [DIR]"
//   browser_icon_of("[DIR]data [DIR]") == BROWSER_ICON_DIR;
//   browser_shown_text(shown, "[DIR]data [DIR]");              // "data"
//   browser_append_type(FILNAME, "*.cal");                     // "meas" -> "meas.cal"
//   int s = browser_scroll_step(track, thumb, ntot, cols, rows);   // 0: the arrows do nothing
//
// Every builder refuses (returns 0, output untouched) a result that does not fit its buffer:
// a cut name would name another file.
#pragma once

#include <cstddef>

constexpr int BROWSER_ENTRY_SIZE = 80;  // a listing entry, the name and type fields, DIRNAME
constexpr int BROWSER_SHOWN_MAX = 78;   // characters of an entry drawn in the list
constexpr int BROWSER_MAX_PATTERNS = 16;
constexpr int BROWSER_LISTING_LIMIT = 1990;  // the listing stops once it holds more
constexpr const char* BROWSER_DIR_PREFIX = "[DIR]";
constexpr const char* BROWSER_DIR_SUFFIX = " [DIR]";

enum browser_icon {
    BROWSER_ICON_DIR,
    BROWSER_ICON_BATCH,
    BROWSER_ICON_BMP,
    BROWSER_ICON_COM,
    BROWSER_ICON_DOC,
    BROWSER_ICON_EXE,
    BROWSER_ICON_TXT,
    BROWSER_ICON_FILE,
};

// "[DIR]" + an fdir directory name (which ends in " [DIR]"); 1 when it fits.
int browser_dir_entry(char out[BROWSER_ENTRY_SIZE], const char* fdir_name);
// A file name as a listing entry; 1 when it fits.
int browser_file_entry(char out[BROWSER_ENTRY_SIZE], const char* name);
int browser_is_dir(const char* entry);
browser_icon browser_icon_of(const char* entry);
// The text drawn for an entry: cut at " [DIR]" and at 78 characters, without the "[DIR]"
// prefix; a directory whose name begins with '@' is shown with a blank before it.
void browser_shown_text(char out[BROWSER_ENTRY_SIZE], const char* entry);
// Splits a type text at ',' and ';' into at most 16 patterns (empty parts skipped).
int browser_split_patterns(const char* types, char out[BROWSER_MAX_PATTERNS][BROWSER_ENTRY_SIZE]);
// OK: appends the first pattern's extension ("*.cal" -> ".cal") to a name without '.', when
// the pattern has a '.' and no '*' after it. 1 when the name is usable (appended or not),
// 0 when the extension does not fit (name untouched).
int browser_append_type(char name[BROWSER_ENTRY_SIZE], const char* types);
// The directory to enter for an entry: "./" + the entry without "[DIR]"; 1 when it fits.
int browser_subdir(char* out, std::size_t size, const char* entry);
// dir + '\' + name (the dialog's flag 16); 1 when it fits.
int browser_join(char* out, std::size_t size, const char* dir, const char* name);

// The list's geometry. Columns and rows of a list area; at least one column.
int browser_columns(int list_width, int name_width);
int browser_rows(int list_height, int row_height);
// One scroll step of the thumb; 0 when the list fits on one screen or the track has no room
// (the arrows then do nothing); at least 1 otherwise.
int browser_scroll_step(int track_h, int thumb_h, int ntot, int cols, int rows);
// The first visible entry for a thumb position (a multiple of cols, at least 0).
int browser_first_visible(int barpos, int track_h, int thumb_h, int ntot, int cols, int rows);
// The entry under a touch of the list (x, y relative to it), or -1 when none is there.
int browser_entry_at(int x, int y, int row_height, int name_width, int cols, int first, int ntot);

// Calibration file names. Save: cut at the first blank; ".cal" appended unless the name holds
// it somewhere. Recall: cut at the first blank. 1 when the result fits and is not empty.
int cal_save_name(char* out, std::size_t size, const char* chosen);
int cal_recall_name(char* out, std::size_t size, const char* chosen);
