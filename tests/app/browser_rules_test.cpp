// The file browser's naming, listing-buffer and scrolling rules, and the calibration names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/browser_rules.h"

// Feeds literal names and pixel sizes to the browser's rules, with no window open. A directory
// entry carries "[DIR]" at both ends, and the tests follow that form through building, path
// making, icon choice and shown text. The layout numbers build on each other: rows and columns
// give the scroll step and the first visible entry. Buffers preset with a known text show that a
// refused call writes nothing.
TEST(BrowserRules, EntriesThatDoNotFitAreRefusedNeverCut)
{
    char e[BROWSER_ENTRY_SIZE] = "untouched";
    EXPECT_TRUE(browser_dir_entry(e, "data [DIR]"));
    EXPECT_STREQ(e, "[DIR]data [DIR]");
    // "[DIR]" + name + " [DIR]" must fit 79 characters: 68 is the longest directory name.
    std::string n68(68, 'd'), n69(69, 'd'), n70(70, 'd');
    // The argument brings its own " [DIR]", so the entry is 5 + 68 + 6 = 79 characters plus the
    // terminator.
    EXPECT_TRUE(browser_dir_entry(e, (n68 + " [DIR]").c_str()));
    EXPECT_EQ(std::strlen(e), 79u);
    std::strcpy(e, "untouched");
    // 69 letters would make 80 characters and 70 would make 81.
    EXPECT_FALSE(browser_dir_entry(e, (n69 + " [DIR]").c_str()));
    EXPECT_FALSE(browser_dir_entry(e, (n70 + " [DIR]").c_str()));
    EXPECT_STREQ(e, "untouched");
    // A file entry carries no markers, so the name alone may take all 79 characters.
    EXPECT_TRUE(browser_file_entry(e, std::string(79, 'f').c_str()));
    EXPECT_FALSE(browser_file_entry(e, std::string(80, 'f').c_str()));
}

TEST(BrowserRules, PathsBuiltFromEntries)
{
    char out[BROWSER_ENTRY_SIZE];
    EXPECT_TRUE(browser_subdir(out, sizeof out, "[DIR]data [DIR]"));
    EXPECT_STREQ(out, "./data [DIR]");  // the directory change drops the marker
    // This entry is 79 characters long, and its path is 2 + 68 + 6 = 76.
    std::string long_entry = "[DIR]" + std::string(68, 'x') + " [DIR]";
    EXPECT_TRUE(browser_subdir(out, sizeof out, long_entry.c_str()));  // "./" is shorter than "[DIR]"
    std::strcpy(out, "kept");
    // There is no marker to drop here, so "./" brings 78 characters to 80, one too many.
    EXPECT_FALSE(browser_subdir(out, sizeof out, std::string(78, 'f').c_str()));
    EXPECT_STREQ(out, "kept");
    EXPECT_TRUE(browser_join(out, sizeof out, "/home/pi", "vna.cal"));
    // The joint is one backslash, even after a directory spelled with slashes.
    EXPECT_STREQ(out, "/home/pi\\vna.cal");
    std::string dir70 = "/" + std::string(69, 'a');
    std::strcpy(out, "kept");
    // 70 + 1 + 11 = 82 characters do not fit, while the shorter name below gives 70 + 1 + 5 = 76.
    EXPECT_FALSE(browser_join(out, sizeof out, dir70.c_str(), "measure.cal"));
    EXPECT_STREQ(out, "kept");
    EXPECT_TRUE(browser_join(out, sizeof out, dir70.c_str(), "m.cal"));
    EXPECT_EQ(std::strlen(out), 76u);
}

TEST(BrowserRules, OkAppendsTheFirstPatternsExtension)
{
    // A name that already has a dot, such as "meas.x", gets nothing appended. "*.*", an empty list
    // and "cal" without "*." supply no extension either, yet the name still counts as usable.
    struct {
        const char* name;
        const char* types;
        bool usable;
        const char* result;
    } const cases[] = {
        {"meas", "*.cal", true, "meas.cal"},  {"meas", "*.cal;*.txt", true, "meas.cal"},
        {"meas.x", "*.cal", true, "meas.x"},  {"meas", "*.*", true, "meas"},
        {"meas", "", true, "meas"},           {"meas", "cal", true, "meas"},
        {"meas", ",*.bak", true, "meas.bak"},  // an empty first part is no pattern
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.types);
        char name[BROWSER_ENTRY_SIZE];
        // The extension is appended in place, so each row starts from a fresh copy.
        std::strcpy(name, c.name);
        EXPECT_EQ(browser_append_type(name, c.types) == 1, c.usable);
        EXPECT_STREQ(name, c.result);
    }
    char name[BROWSER_ENTRY_SIZE];
    std::string n76(76, 'n');
    std::strcpy(name, n76.c_str());
    EXPECT_FALSE(browser_append_type(name, "*.cal"));  // 80 characters would not fit
    EXPECT_EQ(std::string(name), n76);
}

TEST(BrowserRules, IconsAndShownTexts)
{
    // The extension need not stand at the end: "x.BAT.txt" gets the batch icon although it ends in
    // ".txt". An extension without an icon of its own, like ".cal", falls back to the plain file
    // icon.
    struct {
        const char* entry;
        browser_icon icon;
        const char* shown;
    } const cases[] = {
        {"[DIR]data [DIR]", BROWSER_ICON_DIR, "data"}, {"[DIR]@home [DIR]", BROWSER_ICON_DIR, " @home"},
        {"RUN.BAT", BROWSER_ICON_BATCH, "RUN.BAT"},    {"pic.jpg", BROWSER_ICON_BMP, "pic.jpg"},
        {"x.bin", BROWSER_ICON_COM, "x.bin"},          {"a.doc", BROWSER_ICON_DOC, "a.doc"},
        {"A.EXE", BROWSER_ICON_EXE, "A.EXE"},          {"notes.txt", BROWSER_ICON_TXT, "notes.txt"},
        {"vna.cal", BROWSER_ICON_FILE, "vna.cal"},     {"x.BAT.txt", BROWSER_ICON_BATCH, "x.BAT.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(browser_icon_of(c.entry), c.icon);
        char shown[BROWSER_ENTRY_SIZE];
        browser_shown_text(shown, c.entry);
        EXPECT_STREQ(shown, c.shown);
    }
    char shown[BROWSER_ENTRY_SIZE];
    // A full 79-character entry is shown one character shorter.
    browser_shown_text(shown, std::string(79, 'z').c_str());
    EXPECT_EQ(std::strlen(shown), 78u);
}

TEST(BrowserRules, PatternsSplitAtCommasAndSemicolons)
{
    char p[BROWSER_MAX_PATTERNS][BROWSER_ENTRY_SIZE];
    ASSERT_EQ(browser_split_patterns("*.cal;*.txt,*.s1p", p), 3);
    EXPECT_STREQ(p[0], "*.cal");
    EXPECT_STREQ(p[2], "*.s1p");
    std::string many;
    // Twenty patterns are more than p has rows for, so the split must stop at BROWSER_MAX_PATTERNS
    // or it would write past the array.
    for (int i = 0; i < 20; ++i) many += "*.x" + std::to_string(i) + ",";
    EXPECT_EQ(browser_split_patterns(many.c_str(), p), BROWSER_MAX_PATTERNS);
}

// The main page's browser: a 614 x 360 window, a 578 x 236 list of 20-pixel rows, a track of
// 190 pixels with a 29-pixel thumb.
TEST(BrowserRules, ScrollingNeverDividesByZero)
{
    const int track = 190, thumb = 29;
    // Only whole rows count: 236 / 20 = 11.8 gives 11.
    const int rows = browser_rows(236, 20);
    EXPECT_EQ(rows, 11);
    // 55 entries in 5 columns fill the 11 rows exactly and need no scrolling; the 56th starts a
    // twelfth row.
    struct {
        int ntot, name_width;
        bool scrolls;
    } const cases[] = {
        {36, 60, false},  // 5 columns of short names: 36/5 - 11 + 4 would be 0
        {39, 60, false}, {35, 60, false}, {0, 60, false},    {55, 60, false},
        {56, 60, true},  {400, 60, true}, {1990, 500, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ntot);
        const int cols = browser_columns(578, c.name_width);
        const int step = browser_scroll_step(track, thumb, c.ntot, cols, rows);
        EXPECT_EQ(step > 0, c.scrolls);
        EXPECT_EQ(browser_first_visible(100, track, thumb, c.ntot, cols, rows) > 0, c.scrolls);
        EXPECT_EQ(browser_first_visible(0, track, thumb, c.ntot, cols, rows), 0);
        // The first visible entry must begin a row, or the entries would change columns while
        // scrolling.
        EXPECT_EQ(browser_first_visible(100, track, thumb, c.ntot, cols, rows) % cols, 0);
    }
    // The thumb can travel 190 - 29 = 161 pixels for 1990 rows. The step stays at 1, since 0
    // stands for a list that does not scroll.
    EXPECT_EQ(browser_scroll_step(track, thumb, 1990, 1, rows), 1);  // more rows than track pixels
    EXPECT_EQ(browser_scroll_step(20, 29, 400, 1, 11), 0);           // a track shorter than its thumb
    EXPECT_EQ(browser_first_visible(5, 20, 29, 400, 1, 11), 0);
}

TEST(BrowserRules, TouchesFindTheirEntry)
{
    // Two columns of 100 + 40 pixels, 20-pixel rows, the list scrolled by 4 entries.
    EXPECT_EQ(browser_entry_at(10, 10, 20, 100, 2, 4, 20), 4);
    // A column is 140 pixels wide, so x = 150 falls in the second one: 4 + 1 = 5.
    EXPECT_EQ(browser_entry_at(150, 10, 20, 100, 2, 4, 20), 5);
    // y = 45 is in row 2, two entries per row: 4 + 2 * 2 = 8.
    EXPECT_EQ(browser_entry_at(10, 45, 20, 100, 2, 4, 20), 8);
    EXPECT_EQ(browser_entry_at(0, 0, 20, 100, 2, 0, 20), 0);
    // y = 400 is row 20, which would be entry 4 + 20 * 2 = 44, past the 20 entries of the list.
    EXPECT_EQ(browser_entry_at(10, 400, 20, 100, 2, 4, 20), -1);
}

TEST(CalibrationNames, SaveAndRecall)
{
    // Both names end at the first blank. Saving then adds ".cal" where it is lacking, so "two
    // words.cal" becomes "two.cal", while recalling leaves the bare "two".
    struct {
        const char* chosen;
        const char* saved;
        const char* recalled;
    } const cases[] = {
        {"meas 1", "meas.cal", "meas"},      {"a.cal.bak", "a.cal.bak", "a.cal.bak"},
        {"vna.cal", "vna.cal", "vna.cal"},   {"x", "x.cal", "x"},
        {"two words.cal", "two.cal", "two"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        char out[128];
        // out starts without a text, so a refusal has to end the test before the comparison reads
        // it.
        ASSERT_TRUE(cal_save_name(out, sizeof out, c.chosen));
        EXPECT_STREQ(out, c.saved);
        ASSERT_TRUE(cal_recall_name(out, sizeof out, c.chosen));
        EXPECT_STREQ(out, c.recalled);
    }
    char out[8] = "kept";
    // Cutting at the first blank would leave no name at all.
    EXPECT_FALSE(cal_save_name(out, sizeof out, " leading"));
    EXPECT_FALSE(cal_save_name(out, sizeof out, "abcd"));  // "abcd.cal" needs 9 bytes
    EXPECT_STREQ(out, "kept");
}
