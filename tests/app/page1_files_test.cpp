// Calibration files through the file browser: SAVE CAL and LOAD CAL with the naming rules, a
// cancelled load, a failed recall keeping its own text, and the browser's listing limits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/OpenDialog.h"
#include "app/pagedialog3.h"
#include "main_page_session.h"
#include "support/main_turn.h"
#include "support/temp_dir.h"

using test::main_page_session;

// The operator reads the browser's state on the main thread, between two turns of its loop.
QUESMAR_MAIN_TURN_HOOK

namespace {
bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The browser starts inside the button's hook; its first pass lays the window out.
bool browser_shown()
{
    test::op_step = "waiting for the browser";
    return test::op_wait([] {
               return main_turn::holds([] {
                   return Pagedialog2 != nullptr && Pagedialog2->EXECUTED == BROWSER_RUNNING &&
                          Pagedialog2->panel9 != nullptr && *Pagedialog2->panel9->visible == 1;
               });
           }) &&
           (test::hold(300), true);
}

// The finger that pressed the button is lifted once the button's hook has started the
// browser (lifted earlier, the page would never see the press); the browser ignores it until
// then. A browser left by an earlier case of this program reads anything but running.
bool lift_and_wait()
{
    test::op_step = "waiting for the button to start the browser";
    if (!test::op_wait([] {
            return main_turn::holds([] { return Pagedialog2 != nullptr && Pagedialog2->EXECUTED == BROWSER_RUNNING; });
        }))
        return false;
    input_button_release();
    return browser_shown();
}

bool type_name(const std::string& name)
{
    test::operator_thread typing([&] { return test::op_type(name); });
    test::op_tap(at::name_field);
    return typing.finish();
}

// Where the list shows the entry that reads `name` (the listing as the browser holds it).
bool entry_point(const char* name, at::point* out)
{
    return main_turn::holds([&] {
        const Pagedialog2_Struct* b = Pagedialog2;
        for (int i = 0; i < b->NTOT; ++i)
            if (std::strcmp(b->dir[i], name) == 0) {
                const int cols = b->WINLISTX > 0 ? b->WINLISTX : 1;
                *out = {at::list_x + (b->DXMAX + 40) * (i % cols) + 30, at::list_y + (i / cols) * DYMAX + 10};
                return true;
            }
        return false;
    });
}

bool touch_entry(const char* name)
{
    test::op_step = std::string("finding the entry ") + name;
    at::point p{};
    if (!entry_point(name, &p)) return false;
    test::op_tap(p);
    return true;
}

struct files : ::testing::Test {
    test::TempDir dir;
    char cwd[512];
    void SetUp() override
    {
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(cwd), 0); }
    std::string file(const std::string& name) const { return dir.path + "/" + name; }

    // SAVE CAL with a name typed into the browser, then OK.
    static void save_as(main_page_session& s, const std::string& typed)
    {
        test::operator_thread op([&] { return lift_and_wait() && type_name(typed) && (test::op_tap(at::ok), true); });
        s.tap(at::cal_save);
        EXPECT_TRUE(op.finish());
        EXPECT_TRUE(s.idle());
    }
};
}  // namespace

TEST_F(files, SaveNamesAndLoadBack)
{
    main_page_session s("load");
    ASSERT_TRUE(s.connect());
    ASSERT_TRUE(s.calibrate());
    save_as(s, "meas 1");
    EXPECT_STREQ(vna_cal_file, "meas.cal");
    EXPECT_TRUE(s.passes_until([&] { return exists(file("meas.cal")); }));
    EXPECT_EQ(s.status(), "Calibration saved");
    save_as(s, "a.cal.bak");
    EXPECT_TRUE(s.passes_until([&] { return exists(file("a.cal.bak")); }));
    EXPECT_FALSE(exists(file("a.cal.bak.cal")));

    // Forget it, then load it back by touching its entry in the list.
    test::operator_thread escape([] { return test::op_escape(); });
    s.tap_field(at::estart);
    ASSERT_TRUE(s.passes_until([] { return tasti_on.load() == 0 && in_edit.load() == 0; }));
    escape.finish();
    ASSERT_TRUE(s.idle());
    s.pass(3);
    ASSERT_EQ(vna_cal_valid.load(), 0);
    test::operator_thread op(
        [] { return lift_and_wait() && touch_entry("meas.cal") && (test::hold(100), test::op_tap(at::ok), true); });
    s.tap(at::cal_load_file);
    ASSERT_TRUE(op.finish());
    EXPECT_STREQ(vna_cal_file, "meas.cal");
    ASSERT_TRUE(s.idle());
    s.pass(3);
}

TEST_F(files, LoadedByNameAppliesTheCalibration)
{
    main_page_session s("load");
    ASSERT_TRUE(s.connect());
    ASSERT_TRUE(s.calibrate());
    save_as(s, "bench");
    ASSERT_TRUE(s.passes_until([&] { return exists(file("bench.cal")); }));
    vna_post_command(VNA_CMD_CAL_OPEN);  // a fresh OPEN clears the calibration
    ASSERT_TRUE(s.passes_until([] { return vna_cal_valid.load() == 0 && have_short.load() == 0; }));
    ASSERT_TRUE(s.idle());
    test::operator_thread op(
        [] { return lift_and_wait() && touch_entry("bench.cal") && (test::hold(100), test::op_tap(at::ok), true); });
    s.tap(at::cal_load_file);
    ASSERT_TRUE(op.finish());
    EXPECT_STREQ(vna_cal_file, "bench.cal");
    ASSERT_TRUE(s.passes_until([] { return vna_cal_valid.load() == 1; }));
    EXPECT_EQ(s.status(), "Calibration active");
}

TEST_F(files, FailedRecallKeepsItsTextAndCancelledLoadStillApplies)
{
    main_page_session s("load");
    ASSERT_TRUE(s.connect());
    ASSERT_TRUE(s.calibrate());
    {
        std::ofstream(file("broken.cal")) << "not a calibration";
    }
    test::operator_thread op(
        [] { return lift_and_wait() && touch_entry("broken.cal") && (test::hold(100), test::op_tap(at::ok), true); });
    s.tap(at::cal_load_file);
    ASSERT_TRUE(op.finish());
    ASSERT_TRUE(s.idle());
    s.pass(20);
    EXPECT_EQ(s.status(), "Invalid calibration file");

    // Cancelled: no recall, but the calibration is computed again after the wait.
    ASSERT_TRUE(s.connect());
    const unsigned before = vna_commands_done.load();
    test::operator_thread cancel([] { return lift_and_wait() && (test::op_tap(at::abort_browser), true); });
    s.tap(at::cal_load_file);
    ASSERT_TRUE(cancel.finish());
    ASSERT_TRUE(s.passes_until([before] { return vna_commands_done.load() > before; }));
    ASSERT_TRUE(s.idle());
    EXPECT_EQ(s.status(), "Calibration active");
    EXPECT_STREQ(vna_cal_file, "broken.cal");
}

TEST_F(files, NotConnectedTheButtonsDoNothing)
{
    main_page_session s("load");
    // An earlier case of this program may have loaded the browser: a mark it would overwrite.
    constexpr uint8_t NOT_RUN = 77;
    Pagedialog2_Struct* const earlier = Pagedialog2;
    if (earlier != nullptr) earlier->EXECUTED = NOT_RUN;
    s.tap(at::cal_save);
    s.tap(at::cal_load_file);
    EXPECT_EQ(Pagedialog2, earlier);  // the browser was not loaded
    if (earlier != nullptr) {
        EXPECT_EQ(earlier->EXECUTED, NOT_RUN);  // nor run
    }
    EXPECT_EQ(vna_command.load(), 0);
}

TEST_F(files, ListingOfManyEntriesAndLongNames)
{
    // 36 names that make five columns at the main page's geometry: the list fits, so the
    // scroll arrows must not move (their step would divide by zero).
    for (int i = 0; i < 36; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "m%02d.cal", i);
        std::ofstream(file(name)) << "x";
    }
    const std::string long_dir(70, 'd');
    ASSERT_EQ(mkdir(file(long_dir).c_str(), 0700), 0);
    ASSERT_EQ(mkdir(file("sub").c_str(), 0700), 0);
    main_page_session s("load");
    ASSERT_TRUE(s.connect());
    int columns = 0, entries = 0, first_after = -1, widest = 0;
    char before_up[128] = "", after_up[128] = "", opened[128] = "";
    bool selected_only = false;
    bool long_listed = true;
    test::operator_thread op([&] {
        if (!lift_and_wait()) return false;
        if (!main_turn::read([&] {
                columns = Pagedialog2->WINLISTX;
                widest = Pagedialog2->DXMAX;
                entries = Pagedialog2->NTOT;
                long_listed = false;
                for (int i = 0; i < Pagedialog2->NTOT; ++i)
                    if (std::strstr(Pagedialog2->dir[i], "ddddd") != nullptr) long_listed = true;
            }))
            return false;
        test::op_tap(at::scroll_down);
        test::hold(200);
        // With the main page's flags the up button does nothing.
        if (!main_turn::read([&] {
                first_after = Pagedialog2->FIRSTLIST;
                std::snprintf(before_up, sizeof before_up, "%s", Pagedialog2->DIRNAME);
            }))
            return false;
        test::op_tap(at::up_button);
        test::hold(200);
        if (!main_turn::read([&] { std::snprintf(after_up, sizeof after_up, "%s", Pagedialog2->DIRNAME); }))
            return false;
        // Two slow touches only select "sub"; two quick ones open it.
        touch_entry("[DIR]sub [DIR]");
        test::hold(500);
        touch_entry("[DIR]sub [DIR]");
        test::hold(500);
        if (!main_turn::read([&] { selected_only = std::strstr(Pagedialog2->DIRNAME, "/sub") == nullptr; }))
            return false;
        input_button_press(0, 0);  // out of the list: the next touches count afresh
        input_button_release();
        test::hold(500);
        at::point sub{};
        if (!entry_point("[DIR]sub [DIR]", &sub)) return false;
        test::op_tap(sub, 60);
        test::op_tap(sub, 60);
        test::op_wait(
            [] { return main_turn::holds([] { return std::strstr(Pagedialog2->DIRNAME, "/sub") != nullptr; }); }, 2000);
        if (!main_turn::read([&] { std::snprintf(opened, sizeof opened, "%s", Pagedialog2->DIRNAME); })) return false;
        test::op_tap(at::abort_browser);
        return true;
    });
    s.tap(at::cal_save);
    ASSERT_TRUE(op.finish());
    EXPECT_EQ(entries, 37);  // the 36 files and "sub"; the 70-character directory does not fit
    EXPECT_FALSE(long_listed);
    EXPECT_EQ(columns, 5) << widest;
    EXPECT_EQ(first_after, 0);
    EXPECT_STREQ(after_up, before_up);
    EXPECT_TRUE(selected_only);
    EXPECT_EQ(std::string(opened), dir.path + "/sub");
    // The page is whole again after the dialog.
    s.pass(3);
    EXPECT_EQ(*page1->cal_done->visible, 1);
    EXPECT_EQ(s.gui.pixel(5, 300), 0xC0C0C0u);
}

// The dialog's own rules: the scale kept within 0.5 .. 1, and flag 16 returning the name with
// its directory while the working directory is given back.
TEST_F(files, DialogWithDirectoryFlagReturnsTheWholeName)
{
    main_page_session s("load");
    ASSERT_EQ(mkdir(file("sub").c_str(), 0700), 0);
    ASSERT_NE(Dialog1, nullptr);
    std::snprintf(Dialog1->FileType, sizeof Dialog1->FileType, "*.cal");
    Dialog1->FileName[0] = '\0';
    Dialog1->Title[0] = '\0';
    Dialog1->Scala = 0.3f;
    Dialog1->FullScreen = BROWSER_WITH_DIRECTORY;
    int width = 0;
    test::operator_thread op([&] {
        if (!browser_shown()) return false;
        if (!main_turn::read([&] { width = Pagedialog2->FX; })) return false;
        test::operator_thread typing([] { return test::op_type("x"); });
        // A 512 x 300 window at (256, 150): the name field and OK of its layout.
        test::op_tap({454, 401});
        if (!typing.finish()) return false;
        test::op_tap({645, 430});
        return true;
    });
    const int chosen = Dialog1->Execute();
    ASSERT_TRUE(op.finish());
    EXPECT_EQ(width, 512);  // 0.3 is taken as 0.5 of the 1024-pixel screen
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(std::string(Dialog1->FileName), dir.path + "\\x.cal");
    char now[512];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_EQ(std::string(now), dir.path);
}

// A directory whose whole path would not fit the 80-character directory line is listed but
// not entered (a cut path would name another directory).
TEST_F(files, DirectoryWhosePathWouldNotFitIsNotEntered)
{
    const std::string deep(60, 'e');  // listed: "[DIR]" + 60 + " [DIR]" fits; the path does not
    ASSERT_EQ(mkdir(file(deep).c_str(), 0700), 0);
    ASSERT_GT(dir.path.size() + 1 + deep.size(), 79u);
    main_page_session s("load");
    ASSERT_TRUE(s.connect());
    char after[128] = "";
    bool listed = false;
    test::operator_thread op([&] {
        if (!lift_and_wait()) return false;
        const std::string entry = "[DIR]" + deep + " [DIR]";
        if (!main_turn::read([&] {
                for (int i = 0; i < Pagedialog2->NTOT; ++i) listed = listed || entry == Pagedialog2->dir[i];
            }))
            return false;
        at::point where{};
        if (!entry_point(entry.c_str(), &where)) return false;
        test::op_tap(where, 60);  // twice within 400 ms: opens a directory that fits
        test::op_tap(where, 60);
        test::hold(300);
        if (!main_turn::read([&] { std::snprintf(after, sizeof after, "%s", Pagedialog2->DIRNAME); })) return false;
        test::op_tap(at::abort_browser);
        return true;
    });
    s.tap(at::cal_save);
    ASSERT_TRUE(op.finish());
    EXPECT_TRUE(listed);
    EXPECT_EQ(std::string(after), dir.path);
    char now[512];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_EQ(std::string(now), dir.path);
}

// Icons keep the list's white behind them whatever was drawn before the list: after a scroll
// the first row's file icon looks like the one under it (it was painted on black).
TEST_F(files, ScrolledListShowsItsFirstIconOnWhite)
{
    for (int i = 0; i < 150; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "f%03d.cal", i);
        std::ofstream(file(name)) << "x";
    }
    main_page_session s("load");
    ASSERT_TRUE(s.connect());
    int first_after = -1, differing = -1;
    test::operator_thread op([&] {
        if (!lift_and_wait()) return false;
        test::op_tap(at::scroll_down);
        test::op_tap(at::scroll_down);
        test::op_wait([] {
            return main_turn::holds(
                [] { return Pagedialog2->FIRSTLIST > 0 && Pagedialog2->OLDPOS == Pagedialog2->FIRSTLIST; });
        });
        test::hold(300);  // drawn
        if (!main_turn::read([&] {
                first_after = Pagedialog2->FIRSTLIST;
                differing = 0;
                for (int y = 0; y < DYMAX; ++y)
                    for (int x = -1; x < 20; ++x)
                        differing += s.gui.pixel(at::list_x + x, at::list_y + y) !=
                                     s.gui.pixel(at::list_x + x, at::list_y + DYMAX + y);
            }))
            return false;
        test::op_tap(at::abort_browser);
        return true;
    });
    s.tap(at::cal_save);
    ASSERT_TRUE(op.finish());
    EXPECT_GT(first_after, 0) << "the list scrolled";
    EXPECT_EQ(differing, 0);
}
