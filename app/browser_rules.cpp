// The file browser's text and geometry rules.
#include "app/browser_rules.h"

#include <cstring>

namespace {
// Turns directory and file names into listing entries, and entries into icons, drawn text and
// paths; it also computes the list's layout and scrolling and prepares calibration file names. The
// functions keep no state and work only on their arguments. Text builders measure the result
// before writing to the caller's buffer. The scrolling functions share one range, so the thumb's
// step and the first visible entry agree.
constexpr int COLUMN_GAP = 40;        // icon and spacing beside the widest name, pixels
constexpr int SCROLL_ROWS_EXTRA = 4;  // the thumb's range runs four rows past the list
constexpr const char* CAL_EXTENSION = ".cal";

// Writes a + b into out when it fits; 0 otherwise (out untouched).
int join2(char* out, std::size_t size, const char* a, const char* b)
{
    // Both lengths are taken before anything moves, because appending overwrites the terminator of
    // a. "meas" and ".cal" need 4 + 4 + 1 = 9 bytes.
    std::size_t na = std::strlen(a), nb = std::strlen(b);
    if (na + nb + 1 > size) return 0;
    std::memmove(out + na, b, nb + 1);  // b may not overlap out unless out == a (append)
    if (out != a) std::memcpy(out, a, na);
    return 1;
}

bool starts_with(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}
}  // namespace

int browser_dir_entry(char out[BROWSER_ENTRY_SIZE], const char* fdir_name)
{
    // Building in a local buffer lets fdir_name point into out. The prefix and the terminator
    // leave room for 74 characters.
    char e[BROWSER_ENTRY_SIZE];
    if (!join2(e, sizeof e, BROWSER_DIR_PREFIX, fdir_name)) return 0;
    std::memcpy(out, e, std::strlen(e) + 1);
    return 1;
}

int browser_file_entry(char out[BROWSER_ENTRY_SIZE], const char* name)
{
    std::size_t n = std::strlen(name);
    if (n + 1 > static_cast<std::size_t>(BROWSER_ENTRY_SIZE)) return 0;
    std::memcpy(out, name, n + 1);
    return 1;
}

int browser_is_dir(const char* entry)
{
    // Only the leading prefix counts; the " [DIR]" at the end is not looked at.
    return starts_with(entry, BROWSER_DIR_PREFIX);
}

browser_icon browser_icon_of(const char* entry)
{
    if (browser_is_dir(entry)) return BROWSER_ICON_DIR;
    struct rule {
        const char* upper;
        browser_icon icon;
    };
    static constexpr rule RULES[] = {
        {".BAT", BROWSER_ICON_BATCH}, {".BMP", BROWSER_ICON_BMP}, {".JPG", BROWSER_ICON_BMP},
        {".COM", BROWSER_ICON_COM},   {".BIN", BROWSER_ICON_COM}, {".DOC", BROWSER_ICON_DOC},
        {".EXE", BROWSER_ICON_EXE},   {".TXT", BROWSER_ICON_TXT},
    };
    // The upper-case pass covers the whole table before the lower-case one, so "a.txt.EXE" gets
    // the EXE icon. A match may lie anywhere in the name, and within a pass the earlier rule wins.
    for (const rule& r : RULES)
        if (std::strstr(entry, r.upper)) return r.icon;
    for (const rule& r : RULES) {
        // Eight bytes limit an extension in RULES to 7 characters; the loop below copies the
        // terminator too.
        char lower[8];
        std::size_t n = std::strlen(r.upper);
        for (std::size_t i = 0; i <= n; ++i)
            lower[i] = r.upper[i] >= 'A' && r.upper[i] <= 'Z' ? static_cast<char>(r.upper[i] + 32) : r.upper[i];
        if (std::strstr(entry, lower)) return r.icon;
    }
    return BROWSER_ICON_FILE;
}

void browser_shown_text(char out[BROWSER_ENTRY_SIZE], const char* entry)
{
    const bool dir = browser_is_dir(entry);
    const char* name = dir ? entry + std::strlen(BROWSER_DIR_PREFIX) : entry;
    std::size_t n = std::strlen(name);
    if (const char* mark = std::strstr(name, BROWSER_DIR_SUFFIX)) n = static_cast<std::size_t>(mark - name);
    std::size_t o = 0;
    if (dir && name[0] == '@') out[o++] = ' ';
    // The added blank counts towards the 78 characters, so the terminator lands at index 78 at the
    // latest.
    if (n > static_cast<std::size_t>(BROWSER_SHOWN_MAX) - o) n = BROWSER_SHOWN_MAX - o;
    std::memcpy(out + o, name, n);
    out[o + n] = '\0';
}

int browser_split_patterns(const char* types, char out[BROWSER_MAX_PATTERNS][BROWSER_ENTRY_SIZE])
{
    int count = 0;
    const char* p = types;
    while (*p != '\0' && count < BROWSER_MAX_PATTERNS) {
        std::size_t n = std::strcspn(p, ",;");
        // A part of 80 characters or more is skipped, not cut. "*.cal;;*.txt" gives two patterns,
        // as the empty middle part has n = 0.
        if (n > 0 && n < static_cast<std::size_t>(BROWSER_ENTRY_SIZE)) {
            std::memcpy(out[count], p, n);
            out[count][n] = '\0';
            ++count;
        }
        p += n;
        // Steps over a separator but stays on the terminator, which ends the loop.
        if (*p != '\0') ++p;
    }
    return count;
}

int browser_append_type(char name[BROWSER_ENTRY_SIZE], const char* types)
{
    char patterns[BROWSER_MAX_PATTERNS][BROWSER_ENTRY_SIZE];
    if (browser_split_patterns(types, patterns) == 0) return 1;
    const char* dot = std::strchr(patterns[0], '.');
    // "*.*" adds nothing because its extension holds a '*'; "*.cal" adds ".cal" unless the name
    // already has a dot.
    if (dot == nullptr || std::strchr(dot, '*') != nullptr || std::strchr(name, '.') != nullptr) return 1;
    return join2(name, BROWSER_ENTRY_SIZE, name, dot);
}

int browser_subdir(char* out, std::size_t size, const char* entry)
{
    const char* name = browser_is_dir(entry) ? entry + std::strlen(BROWSER_DIR_PREFIX) : entry;
    return join2(out, size, "./", name);
}

int browser_join(char* out, std::size_t size, const char* dir, const char* name)
{
    std::size_t nd = std::strlen(dir), nn = std::strlen(name);
    if (nd + 1 + nn + 1 > size) return 0;
    // The name moves first, so out may be the same buffer as dir or name. "cal" and "a.cal" need 3
    // + 1 + 5 + 1 = 10 bytes.
    std::memmove(out + nd + 1, name, nn + 1);
    std::memmove(out, dir, nd);
    out[nd] = '\\';
    return 1;
}

int browser_columns(int list_width, int name_width)
{
    // A list 620 wide with names of 110 gives 600 / 150 = 4 columns.
    int cols = (list_width - 20) / (name_width + COLUMN_GAP);
    return cols < 1 ? 1 : cols;
}

int browser_rows(int list_height, int row_height)
{
    if (row_height <= 0) return 1;
    // Only whole rows count: height 95 with rows of 20 gives 75 / 20 + 1 = 4.
    int rows = (list_height - row_height) / row_height + 1;
    return rows < 1 ? 1 : rows;
}

namespace {
// Rows the thumb's range stands for; <= 0 when there is nothing to scroll through.
int scroll_range(int ntot, int cols, int rows)
{
    // Testing cols first also protects the division below. 100 entries in 2 columns and 10 rows
    // give 50 - 10 + 4 = 44.
    if (cols < 1 || cols * rows >= ntot) return 0;
    return ntot / cols - rows + SCROLL_ROWS_EXTRA;
}
}  // namespace

int browser_scroll_step(int track_h, int thumb_h, int ntot, int cols, int rows)
{
    const int range = scroll_range(ntot, cols, rows);
    if (range <= 0 || track_h - thumb_h <= 0) return 0;
    // A list of more rows than the track has pixels still moves a pixel per press.
    const int step = (track_h - thumb_h) / range;
    return step < 1 ? 1 : step;
}

int browser_first_visible(int barpos, int track_h, int thumb_h, int ntot, int cols, int rows)
{
    const int range = scroll_range(ntot, cols, rows);
    const int room = track_h - thumb_h;
    if (range <= 0 || room <= 0 || barpos <= 0) return 0;
    // Multiplying before dividing keeps the precision. With range 44 and room 264, position 132
    // gives row 22, hence entry 44 in 2 columns.
    int first = cols * (barpos * range / room);
    return first < 0 ? 0 : first;
}

int browser_entry_at(int x, int y, int row_height, int name_width, int cols, int first, int ntot)
{
    if (row_height <= 0) return -1;
    // With rows of 20, names of 110 and 2 columns, a touch at (160, 45) is row 2, column 1:
    // position 5, added to first.
    int position = ((y - 1) / row_height) * cols + (x - 1) / (name_width + COLUMN_GAP);
    if (position < 0) position = 0;
    int entry = first + position;
    return entry < ntot ? entry : -1;
}

namespace {
// The chosen name up to its first blank.
int cut_at_blank(char* out, std::size_t size, const char* chosen)
{
    std::size_t n = std::strcspn(chosen, " ");
    // An empty name or one that starts with a blank is refused.
    if (n == 0 || n + 1 > size) return 0;
    std::memcpy(out, chosen, n);
    out[n] = '\0';
    return 1;
}
}  // namespace

int cal_save_name(char* out, std::size_t size, const char* chosen)
{
    // The 8 spare bytes leave room for ".cal" after a name of 79 characters.
    char name[BROWSER_ENTRY_SIZE + 8];
    if (!cut_at_blank(name, sizeof name, chosen)) return 0;
    // "meas 1" becomes "meas.cal", while "a.cal.bak" stays as it is.
    if (std::strstr(name, CAL_EXTENSION) == nullptr && !join2(name, sizeof name, name, CAL_EXTENSION)) return 0;
    if (std::strlen(name) + 1 > size) return 0;
    std::memcpy(out, name, std::strlen(name) + 1);
    return 1;
}

int cal_recall_name(char* out, std::size_t size, const char* chosen)
{
    // No extension is added here, so "meas 1" gives "meas".
    return cut_at_blank(out, size, chosen);
}
