// Readout fields in the main page's styles (the marker strip, the status bar, the sweep
// fields) in the proportional TrueType-shaped custom font: a value that gets shorter leaves
// nothing of the longer one it replaces, neither in the box nor between the box and its caption.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "graphics/bitmap_fonts.h"
#include "gui/edit_field.h"
#include "gui/engine_state.h"
#include "gui/page_table.h"
#include "gui/widgets.h"
#include "support/gui_fixture.h"

// The display back end's start-up calls the application body; these cases never start it.
int winmain()
{
    return 0;
}

float strip_a = 0, strip_b = 0;      // Real, 3 decimals in 8 places, like the marker readouts
int32_t status_a = 0, status_b = 0;  // Dword in 5 places, like the acquired points
float start_a = 0, start_b = 0;      // Real, 2 decimals in 7 places, like the start frequency

// Each pair: field a shows a long value and then a short one, field b only the short one.
// clang-format off
#define READOUT_OBJECTS(ROOT, ROW, COMP) \
/*    name      kind    in     left top  width height caption  variable   kind   tag fill           border         text           font                                   flags state     align dec digits border freq image     hooks */ \
ROOT( page,     TPage,  none,  0,   0,   1024, 600,   "PAGE",  &Null,     NONE,  1,  rgb(0xC0C0C0), 0,             0,             NO_FONT,                               0,    SHOWN,    0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  strip,    TPanel, page,  20,  20,  800,  55,    "strip", &Null,     NONE,  1,  rgb(0x006F37), 0,             0,             NO_FONT,                               2,    SHOWN,    0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  strip_ea, TEdit,  strip, 10,  10,  72,   22,    "MHz.",  &strip_a,  Real,  1,  rgb(0x006F37), rgb(0xFFFF00), rgb(0xFFFF00), FONT(T_Arial_Unicode_MS_12, 33, 2, 8), 6,    DISABLED, 6,    3,  8,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  strip_eb, TEdit,  strip, 300, 10,  72,   22,    "MHz.",  &strip_b,  Real,  1,  rgb(0x006F37), rgb(0xFFFF00), rgb(0xFFFF00), FONT(T_Arial_Unicode_MS_12, 33, 2, 8), 6,    DISABLED, 6,    3,  8,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  stat_ea,  TEdit,  page,  28,  120, 45,   22,    "msec.", &status_a, Dword, 1,  rgb(0xC0C0C0), 0,             0,             FONT(T_Arial_Unicode_MS_12, 33, 2, 8), 6,    SHOWN,    6,    0,  5,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  stat_eb,  TEdit,  page,  328, 120, 45,   22,    "msec.", &status_b, Dword, 1,  rgb(0xC0C0C0), 0,             0,             FONT(T_Arial_Unicode_MS_12, 33, 2, 8), 6,    SHOWN,    6,    0,  5,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  start_ea, TEdit,  page,  28,  200, 63,   22,    "MHz.",  &start_a,  Real,  1,  255,           0,             0,             FONT(T_Arial_Unicode_MS_12, 33, 2, 8), 6,    SHOWN,    2,    2,  7,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  start_eb, TEdit,  page,  328, 200, 63,   22,    "MHz.",  &start_b,  Real,  1,  255,           0,             0,             FONT(T_Arial_Unicode_MS_12, 33, 2, 8), 6,    SHOWN,    2,    2,  7,     0,     0,   NO_IMAGE, NO_HOOKS)
// clang-format on

struct readouts_Struct {
    OBJ Body;
    OBJ* Form;
    QUESMAR_PAGE_SLOTS(READOUT_OBJECTS)
};
readouts_Struct* readouts;
QUESMAR_PAGE(readouts, readouts_Struct, READOUT_OBJECTS)

namespace {

constexpr int CAPTION_W = 40;  // the caption's room right of the gap, compared too
constexpr int FRAME = 2;       // pixels of a frame drawn outside the box (style 2)

struct readout_case {
    const char* what;
    double longer, shorter;
};

class Readouts : public ::testing::Test {
protected:
    gui_test::gui_fixture gui;

    // Screen origin of a field (the strip's fields lie in the strip panel).
    static bool in_strip(const OBJ* o) { return o == readouts->strip_ea || o == readouts->strip_eb; }
    static int x_of(const OBJ* o) { return o->left + (in_strip(o) ? readouts->strip->left : 0); }
    static int y_of(const OBJ* o) { return o->top + (in_strip(o) ? readouts->strip->top : 0); }
    // Pixels of the box, its frame, the gap and the caption of a that differ from those of b.
    int difference(const OBJ* a, const OBJ* b) const
    {
        int n = 0;
        for (int y = -FRAME; y < a->height + FRAME; y++)
            for (int x = -FRAME; x < a->width + CAPTION_GAP + CAPTION_W; x++)
                n += gui.pixel(x_of(a) + x, y_of(a) + y) != gui.pixel(x_of(b) + x, y_of(b) + y);
        return n;
    }
    int box_difference(const OBJ* a, const OBJ* b) const
    {
        int n = 0;
        for (int y = 0; y < a->height; y++)
            for (int x = 0; x < a->width; x++)
                n += gui.pixel(x_of(a) + x, y_of(a) + y) != gui.pixel(x_of(b) + x, y_of(b) + y);
        return n;
    }
    // For looking at the fields: QUESMAR_TEST_PNG_DIR=dir writes dir/<name>.ppm.
    void snapshot(const std::string& name) const
    {
        if (const char* dir = std::getenv("QUESMAR_TEST_PNG_DIR"))
            gui.save_ppm((std::string(dir) + "/" + name + ".ppm").c_str());
    }

    // Shows c.longer in a and c.shorter in b, then c.shorter in a; a must then look like b.
    template <typename T>
    void check(T& a_var, T& b_var, OBJ* readouts_Struct::*a_slot, OBJ* readouts_Struct::*b_slot, const readout_case& c)
    {
        gui_test::gui_fixture::reset();
        a_var = static_cast<T>(c.longer);
        b_var = static_cast<T>(c.shorter);
        gui.start(form_readouts);
        gui.pass(2);
        const OBJ* a = readouts->*a_slot;
        const OBJ* b = readouts->*b_slot;
        ASSERT_GT(box_difference(a, b), 0) << c.what << ": the longer value is shown";
        a_var = static_cast<T>(c.shorter);
        gui.pass(2);
        snapshot(std::string("readout_") + c.what);
        EXPECT_EQ(difference(a, b), 0) << c.what << ": what is left of " << c.longer << " beside " << c.shorter;
    }
};

TEST_F(Readouts, AShorterValueLeavesNothingOfTheLongerOne)
{
    const readout_case strip_cases[] = {
        {"resistance", 1000.0, 3.625},    // "1000.000" then "   3.625"
        {"negative", -166.781, 0.5},      // a sign and three integer places
        {"question_marks", 1e9, 18.292},  // an integer part too wide: "????????"
        {"frequency", 800.0, 14.983},
    };
    for (const readout_case& c : strip_cases)
        check(strip_a, strip_b, &readouts_Struct::strip_ea, &readouts_Struct::strip_eb, c);
    const readout_case status_cases[] = {{"points", 2001, 7}, {"msec", 12345, 13}};
    for (const readout_case& c : status_cases)
        check(status_a, status_b, &readouts_Struct::stat_ea, &readouts_Struct::stat_eb, c);
    const readout_case start_cases[] = {{"start", 1000.0, 1.0}, {"stop", 800.0, 2.5}};
    for (const readout_case& c : start_cases)
        check(start_a, start_b, &readouts_Struct::start_ea, &readouts_Struct::start_eb, c);
}

}  // namespace
