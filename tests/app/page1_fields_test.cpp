// The main page's value fields measured in the fonts they are drawn with: each box holds the
// widest value its field shows, and each caption ends before whatever follows it on its row.
#include <gtest/gtest.h>

#include <cstdint>

#include "app/captions.h"
#include "app/page1.h"
#include "app/page1_traces.h"
#include "graphics/bitmap_fonts.h"
#include "graphics/caption_measure.h"
#include "gui/widgets.h"
#include "support/gui_fixture.h"

namespace {

struct fields : ::testing::Test {
    gui_test::gui_fixture gui;
    void SetUp() override
    {
        captions_load_builtin();
        install_plot_source();
        Loadpage(form_page1);
        gui.start(form_page1);
        gui.pass(2);
    }
    static int width_of(const char* text, const unsigned char* font)
    {
        return str_width(text, reinterpret_cast<intptr_t>(font));
    }
    // Right end of a field's caption, in its parent's coordinates.
    static int caption_end(const OBJ* o, const unsigned char* font)
    {
        return o->left + o->width + CAPTION_GAP + width_of(o->caption, font);
    }
};

}  // namespace

TEST_F(fields, EveryBoxHoldsTheWidestValueOfItsField)
{
    struct {
        OBJ* page1_Struct::*field;
        const char* widest;  // in the field's places and decimals
        const unsigned char* font;
    } const cases[] = {
        {&page1_Struct::estart, "8888.88", T_Arial_Unicode_MS_12},
        {&page1_Struct::estop, "8888.88", T_Arial_Unicode_MS_12},
        {&page1_Struct::epoints, "32767", T_Arial_Unicode_MS_12},  // a typed count saturates there
        {&page1_Struct::eacquired, "2001", T_Arial_Unicode_MS_12},
        {&page1_Struct::edit1, "88888", T_Arial_Unicode_MS_12},  // milliseconds in 5 places
        {&page1_Struct::edit4, "8888.888", T_Arial_Unicode_MS_12},
        {&page1_Struct::edit2, "8888.888", T_Arial_Unicode_MS_12},
        {&page1_Struct::edit3, "8888.888", T_Arial_Unicode_MS_12},
        {&page1_Struct::edit5, "8888.888", T_Arial_Unicode_MS_12},
        {&page1_Struct::edit6, "8888.888", T_Arial_Unicode_MS_12},
        {&page1_Struct::edit7, "8888.888", T_Arial_Unicode_MS_12},
        {&page1_Struct::edit8, "8888.888", T_Arial_Unicode_MS_12},
        {&page1_Struct::edit9, "8888.888", T_Arial_Unicode_MS_12},
        {&page1_Struct::edit13, "8888.88", T__Arial_Unicode_MS_14},
    };
    for (const auto& c : cases) {
        const OBJ* o = page1->*c.field;
        EXPECT_LE(width_of(c.widest, c.font), o->width) << o->caption << ": " << c.widest;
    }
}

TEST_F(fields, CaptionsEndBeforeWhatFollowsThem)
{
    const unsigned char* font = T_Arial_Unicode_MS_12;
    // Status bar: "acquired in" before the duration's box (its fill starts one pixel left of
    // it), "msec." before the status text.
    EXPECT_LT(caption_end(page1->eacquired, font), page1->edit1->left - 1);
    EXPECT_LE(caption_end(page1->edit1, font), page1->status->left);
    // Readout strip, both rows, left to right.
    const OBJ* rows[2][4] = {{page1->edit4, page1->edit3, page1->edit6, page1->edit8},
                             {page1->edit2, page1->edit5, page1->edit7, page1->edit9}};
    for (const auto& row : rows) {
        for (int i = 0; i + 1 < 4; i++) EXPECT_LT(caption_end(row[i], font), row[i + 1]->left - 1) << row[i]->caption;
        EXPECT_LE(caption_end(row[3], font), page1->panel11->width) << row[3]->caption;
    }
    // Sweep fields: their captions stay on the screen.
    for (const OBJ* o : {page1->estart, page1->estop, page1->epoints})
        EXPECT_LE(caption_end(o, font), DESIGN_WIDTH) << o->caption;
}
