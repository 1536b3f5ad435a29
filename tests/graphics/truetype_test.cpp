// TrueType: UTF-8 decoding, the bitmap-or-TrueType rule, loading (with bad files), drawing and
// measuring with the DejaVu fonts, and the two error-stream messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics/caption_measure.h"
#include "graphics/truetype.h"
#include "tests/graphics/text_canvas.h"

namespace {

using text_test::canvas_buffer;
using text_test::font_dir;
using text_test::stderr_capture;

// The three channels differ and sit well away from 00 and FF, so white or red ink cannot be
// mistaken for background. The channel bounds in ColourIsDirectAndCoverageMixes are these same
// values.
constexpr uint32_t BG = 0x102030;

// Empties the global font names by ending each at its first byte. needs_ttf and measure_text_ttf
// choose a font from such names, so one left set by a test would change the choice in the next.
void reset_names()
{
    DEFAULT[0] = DEFAULOLD[0] = 0;
    for (auto& d : DEFA) d[0] = 0;
}

TEST(Utf8, DecodeTable)
{
    // A length of 0 stands for a rejected sequence. For C3 A9 the payload bits are 3 and 0x29, so
    // the code point is 3 * 64 + 0x29 = 0xE9. The literal "\xC3" "A" is split because a hex escape
    // takes every hex digit that follows and would swallow the A.
    struct utf8_case {
        const char* s;
        int len;
        unsigned cp;
    } cases[] = {
        {"A", 1, 'A'},
        {"\xC3\xA9", 2, 0xE9},
        {"\xE4\xB8\xAD", 3, 0x4E2D},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\xC0\x80", 2, 0},  // overlong forms are accepted
        {"\xE0\x80\x81", 3, 1},
        {"\xC3", 0, 0},  // lead byte at the end
        {"\xC3"
         "A",
         0, 0},              // not a continuation byte
        {"\xE4\xB8", 0, 0},  // truncated
        {"\xF0\x9F\x98", 0, 0},
        {"\x80", 0, 0},  // continuation byte cannot start
        {"\xBF", 0, 0},
        {"\xF8\x88\x80\x80\x80", 0, 0},  // five-byte forms are not UTF-8
        {"\xFF", 0, 0},
    };
    for (const utf8_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.s)));
        // The preset matches no expected code point, so a decoder that returns the right length
        // without storing a value fails. After a rejected sequence the content of cp is left open.
        unsigned cp = 0xDEAD;
        EXPECT_EQ(utf8_decode(c.s, &cp), c.len);
        if (c.len) {
            EXPECT_EQ(cp, c.cp);
        }
    }
}

TEST(Utf8, ScriptAndLatinTests)
{
    // The two flags are not opposites: Cyrillic, U+0250, a C1 control and an image name get 0 from
    // both. The Latin limit is tested on each side: C8 B3 is 8 * 64 + 0x33 = 563 and C9 90 is 9 *
    // 64 + 0x10 = 592, with 591 the last value accepted.
    struct script_case {
        const char* s;
        int cjk, latin;
    } cases[] = {
        {"Hello", 0, 1},
        {"caf\xC3\xA9", 0, 1},
        {"\xC8\xB3", 0, 1},                  // U+0233: still Latin
        {"\xC9\x90", 0, 0},                  // U+0250: beyond 591
        {"\xC2\x9F", 0, 0},                  // U+009F: C1 control
        {"\xE4\xB8\xAD\xE6\x96\x87", 1, 0},  // Chinese
        {"\xE3\x81\x82", 1, 0},              // hiragana
        {"\xEA\xB0\x80", 1, 0},              // Hangul
        {"\xD7\x90", 1, 0},                  // Hebrew
        {"\xD8\xA7", 1, 0},                  // Arabic
        {"\xE0\xB8\x81", 1, 0},              // Thai
        {"\xE0\xA4\x85", 1, 0},              // Devanagari
        {"\xF0\x9F\x98\x80", 1, 0},          // emoji
        {"\xD0\x90", 0, 0},                  // Cyrillic: bitmap custom fonts have it
        {"$\xE4\xB8\xAD.bmp", 0, 0},         // an image name is never CJK text
        {"a\x80\xE4\xB8\xAD", 1, 0},         // a stray byte is skipped by the script test
        {"a\x80", 0, 0},
    };
    for (const script_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.s)));
        EXPECT_EQ(needs_cjk(c.s), c.cjk);
        EXPECT_EQ(string_is_ascii_or_latin(c.s), c.latin);
    }
    // Both ends of each accepted range are tested, 0 to 127 and 160 to 591, together with the
    // neighbours just outside them.
    for (unsigned c : {0u, 127u, 160u, 591u}) EXPECT_EQ(is_latinish(c), 1) << c;
    for (unsigned c : {128u, 159u, 592u, 0x4E2Du}) EXPECT_EQ(is_latinish(c), 0) << c;
}

TEST(NeedsTtf, DecisionTable)
{
    // deflt and old are copied into DEFAULT and DEFAULOLD before the call. In these rows 5 is the
    // answer for Chinese text, 2 for a name in DEFAULT, 3 for one in DEFAULOLD, and 1 for text
    // that needs TrueType with neither name set. font_size follows fontn and fonty for the low
    // font numbers (font 1 gives 20 at fonty 1 and 40 at fonty 2) and is 0 for the others.
    struct ttf_case {
        int fontn, fonty;
        const char* deflt;
        const char* old;
        const char* s;
        int result, font_size;
    } cases[] = {
        {1, 2, "", "", "Hello", 0, 40},
        {1, 1, "", "", "caf\xC3\xA9", 1, 20},  // é in a fixed font
        {0, 1, "", "", "x", 0, 10},
        {3, 1, "", "", "x", 0, 10},
        {2, 1, "", "", "x", 0, 30},
        {6, 2, "", "", "x", 0, 80},
        {33, 20, "", "", "caf\xC3\xA9", 0, 0},  // custom fonts show Latin themselves
        {33, 20, "", "", "\xD0\x90", 0, 0},
        {33, 20, "x.ttf", "", "abc", 0, 0},  // a level font does not apply to custom fonts
        {33, 20, "", "", "\xE4\xB8\xAD", 5, 0},
        {1, 1, "", "", "\xE4\xB8\xAD", 5, 20},  // Chinese with any font
        {9, 20, "", "", "\xE4\xB8\xAD", 5, 0},
        {9, 20, "dejavu.ttf", "", "abc", 2, 0},
        {1, 1, "dejavu.ttf", "", "abc", 2, 20},
        {9, 20, "", "", "\xD0\x90", 1, 0},  // Cyrillic in a proportional font
        {9, 20, "", "", "abc", 0, 0},
        {9, 20, "", "", "caf\xC3\xA9", 1, 0},
        {9, 20, "", "old.ttf", "abc", 3, 0},
        {20, 20, "", "old.ttf", "abc", 3, 0},
        {25, 20, "", "old.ttf", "abc", 0, 0},
        {9, 20, "", "", "$pic.bmp", 0, 0},  // an image reference
        {-2, 1, "", "", "caf\xC3\xA9", 1, 0},
    };
    for (const ttf_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fontn) + " " + c.s);
        _fontn = c.fontn;
        _fonty = c.fonty;
        std::strcpy(DEFAULT, c.deflt);
        std::strcpy(DEFAULOLD, c.old);
        // No row expects -1, so this shows that needs_ttf writes font_size on every path,
        // including those that return 0.
        font_size = -1;
        EXPECT_EQ(needs_ttf(c.s), c.result);
        EXPECT_EQ(font_size, c.font_size);
    }
    _fontn = 9;
    std::strcpy(DEFAULOLD, "old.ttf");
    // DEFAULT is still empty from the last row, so DEFAULOLD decides the result. The second
    // argument must end up in ALLFONTS.
    EXPECT_EQ(needs_ttf("abc", 7), 3);
    EXPECT_EQ(ALLFONTS, 7);
    // This test has no fixture to tidy up after it, so it clears the names itself.
    reset_names();
}

// gtest builds a new fixture object for each test, with dir and canvas constructed before SetUp
// and destroyed after TearDown. The font cache and the font names are global and outlive the
// object, so they are reset by hand on both sides.
class TrueType : public testing::Test {
protected:
    // Earlier tests of this program may have cached fonts found in the build's own folder.
    void SetUp() override
    {
        ttf_cache_clear();
        reset_names();
    }
    // The cache is keyed by path, and relative paths such as ./FONTS/default.ttf recur from test
    // to test. An entry left behind would answer for a file that belongs to another test.
    void TearDown() override
    {
        ttf_cache_clear();
        reset_names();
    }
    font_dir dir;
    canvas_buffer canvas{320, 120, BG};
};

TEST_F(TrueType, FontsAreFoundOnTheSearchPathAndCachedUnderThatPath)
{
    stderr_capture err;
    // Only the difference from this starting value is checked, so the test does not depend on how
    // many loads were counted before it.
    int loaded = LOADED_FONTS;
    int w, h;
    ttf_cache_entry* e = measure_text_ttf_font("Hello", "default.ttf", 20, &w, &h);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->path, "./FONTS/default.ttf");
    EXPECT_EQ(LOADED_FONTS, loaded + 1);
    // Asking by the full path hits the cache and adds no error line. That is why the expected text
    // below holds two lines, one for each measure call.
    EXPECT_EQ(get_font_for_path("./FONTS/default.ttf"), e);
    EXPECT_EQ(measure_text_ttf_font("Hello", "default.ttf", 20, &w, &h), e);
    EXPECT_EQ(LOADED_FONTS, loaded + 1);
    // The bare name is tried (and reported) first at every use.
    EXPECT_EQ(err.text(), "Errore apertura TTF: default.ttf\nErrore apertura TTF: default.ttf\n");
}

TEST_F(TrueType, TheWorkingDirectoryComesBeforeFontsFolders)
{
    text_test::write_file("default.ttf", text_test::read_file(text_test::DEJAVU + "DejaVuSansMono.ttf"));
    stderr_capture err;
    int w, h;
    // A null font name with Chinese text falls through to default.ttf, which is now found at the
    // first place tried, so the error stream stays empty.
    ttf_cache_entry* e = measure_text_ttf("\xE4\xB8\xAD", nullptr, 20, &w, &h);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->path, "default.ttf");
    EXPECT_EQ(err.text(), "");
    // The same text measures as the monospaced face it is.
    int wm, hm;
    measure_text_ttf_font("iiii", "default.ttf", 20, &w, &h);
    measure_text_ttf_font("MMMM", "default.ttf", 20, &wm, &hm);
    // In a proportional face four i's are narrower than four M's. Equal widths therefore show that
    // the metrics come from the monospaced file written above.
    EXPECT_EQ(w, wm);
}

TEST_F(TrueType, MissingAndInvalidFontsAreReportedOnTheErrorStream)
{
    text_test::write_file("junk.ttf", std::vector<unsigned char>(4000, 'x'));
    text_test::write_file("empty.ttf", {});
    auto dejavu = text_test::read_file(text_test::DEJAVU + "DejaVuSans.ttf");
    text_test::write_file("FONTS/half.ttf",
                          std::vector<unsigned char>(dejavu.begin(), dejavu.begin() + dejavu.size() / 2));
    // A directory under a font name must be reported as a failed open, like the empty file, and
    // not as an invalid font.
    ASSERT_EQ(::mkdir("dir.ttf", 0755), 0);
    int loaded = LOADED_FONTS;
    // The expected text lists the tries in search order. A bad candidate does not end the search:
    // junk.ttf is invalid in the working directory and the two FONTS folders are still tried,
    // while half.ttf exists only in ./FONTS and so is reported invalid in second place.
    struct bad_case {
        const char* name;
        const char* err;
    } cases[] = {
        {"nofont.ttf",
         "Errore apertura TTF: nofont.ttf\nErrore apertura TTF: ./FONTS/nofont.ttf\n"
         "Errore apertura TTF: /home/pi/FONTS/nofont.ttf\n"},
        {"junk.ttf",
         "TTF non valido: junk.ttf\nErrore apertura TTF: ./FONTS/junk.ttf\n"
         "Errore apertura TTF: /home/pi/FONTS/junk.ttf\n"},
        {"half.ttf",
         "Errore apertura TTF: half.ttf\nTTF non valido: ./FONTS/half.ttf\n"
         "Errore apertura TTF: /home/pi/FONTS/half.ttf\n"},
        {"empty.ttf",
         "Errore apertura TTF: empty.ttf\nErrore apertura TTF: ./FONTS/empty.ttf\n"
         "Errore apertura TTF: /home/pi/FONTS/empty.ttf\n"},
        {"dir.ttf",
         "Errore apertura TTF: dir.ttf\nErrore apertura TTF: ./FONTS/dir.ttf\n"
         "Errore apertura TTF: /home/pi/FONTS/dir.ttf\n"},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.name);
        stderr_capture err;
        // Starting from 1 shows that a failed measurement writes zeros and does not just leave the
        // variables alone.
        int w = 1, h = 1;
        EXPECT_EQ(measure_text_ttf_font("abc", c.name, 20, &w, &h), nullptr);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
        EXPECT_EQ(draw_text_ttf_font(10, 10, "abc", c.name, 20, 0xFFFFFF00), 0);
        // A failure is not remembered, so the measure call and the draw call each go through the
        // whole search and report it again.
        std::string twice = std::string(c.err) + c.err;
        EXPECT_EQ(err.text(), twice);
    }
    EXPECT_EQ(LOADED_FONTS, loaded);
    for (const ttf_cache_entry& e : g_fonts) EXPECT_EQ(e.in_use, 0);  // failed loads leave nothing
    EXPECT_EQ(canvas.count_not(BG), 0);
}

TEST_F(TrueType, TruncatedFontsAreRejectedAtEveryLength)
{
    auto dejavu = text_test::read_file(text_test::DEJAVU + "DejaVuSansMono.ttf");
    ASSERT_GT(dejavu.size(), 1000u);
    stderr_capture err;
    // Where the last table ends (the file may carry padding after it).
    auto be32 = [&](size_t at) {
        // The first byte is widened before the shift, because a byte of 0x80 or more moved up by
        // 24 bits does not fit a signed int. The other three parts do fit.
        return uint32_t(dejavu[at]) << 24 | dejavu[at + 1] << 16 | dejavu[at + 2] << 8 | dejavu[at + 3];
    };
    // Bytes 4 and 5 hold the table count. The directory starts at byte 12 with 16 bytes per table,
    // the offset at +8 and the length at +12, so record 2 starts at 44 with its offset at 52 and
    // its length at 56.
    size_t end = 0, tables = dejavu[4] << 8 | dejavu[5];
    for (size_t i = 0; i < tables; ++i) end = std::max<size_t>(end, be32(12 + 16 * i + 8) + be32(12 + 16 * i + 12));
    ASSERT_LE(end, dejavu.size());
    std::vector<size_t> lengths = {1, 4, 11, 12, 13, 16, 100, 300, 1000, 5000, 20000};
    // The step scales with the font, so the number of cuts stays small: an end of 230000 gives
    // steps of 10000 and 18 cuts, from 50000 to 220000. The length added last drops just one byte
    // of the final table.
    for (size_t n = 50000; n < end; n += end / 23) lengths.push_back(n);
    lengths.push_back(end - 1);
    for (size_t n : lengths) {
        SCOPED_TRACE(n);
        // The same path is rewritten in each round without clearing the cache. This works because
        // a refused font leaves no entry behind.
        text_test::write_file("cut.ttf", std::vector<unsigned char>(dejavu.begin(), dejavu.begin() + n));
        EXPECT_EQ(get_font_for_path("cut.ttf"), nullptr);
    }
    text_test::write_file("whole.ttf", dejavu);
    EXPECT_NE(get_font_for_path("whole.ttf"), nullptr);
    std::string text = err.text();
    // Each cut file can be opened, so every refusal has to come from the validity check. The line
    // count then shows one message per length and none for the whole file.
    EXPECT_EQ(text.find("Errore"), std::string::npos);
    size_t lines = 0;
    for (char ch : text) lines += ch == '\n';
    EXPECT_EQ(lines, lengths.size());
}

TEST_F(TrueType, DrawingPutsTheTextTopAtYAndMatchesTheMeasuredWidth)
{
    // The colour passed to the draw call holds red, green and blue in its upper three bytes, so
    // 0xFFFFFF00 leaves 0xFFFFFF in a fully covered pixel.
    struct draw_case {
        const char* text;
        const char* font;
        int size;
    } cases[] = {
        {"Hello", "default.ttf", 20},
        {"AVATAR Wa", "default.ttf", 32},  // kerning pairs
        {"caf\xC3\xA9 \xD0\x96", "cour.ttf", 18},
        {"x\x80y", "default.ttf", 24},  // a stray byte is skipped
    };
    for (const draw_case& c : cases) {
        SCOPED_TRACE(c.text);
        canvas.fill(BG);
        int w, h;
        ASSERT_NE(measure_text_ttf_font(c.text, c.font, c.size, &w, &h), nullptr);
        EXPECT_EQ(h, c.size);
        int adv = draw_text_ttf_font(20, 30, c.text, c.font, c.size, 0xFFFFFF00);
        EXPECT_EQ(adv, w);
        auto b = canvas.box_not(BG);
        // The box is read as left, top, right, bottom. The small tolerance at the sides is there
        // because an outline may reach slightly beyond its pen position or advance; the top gets
        // none, since ink must not start above y.
        EXPECT_GE(b[0], 20 - 2);
        EXPECT_LE(b[2], 20 + w + 1);
        EXPECT_GE(b[1], 30);
        EXPECT_LT(b[3], 30 + c.size + 1);
        long full = 0;
        for (uint32_t p : canvas.px) full += (p & 0xFFFFFF) == 0xFFFFFF;
        EXPECT_GT(full, 10);
    }
}

TEST_F(TrueType, ColourIsDirectAndCoverageMixes)
{
    draw_text_ttf_font(10, 10, "O", "default.ttf", 60, static_cast<int>(0xFF000000u));
    // Mixing moves red up from 0x10 while green and blue fall from 0x20 and 0x30. At half coverage
    // a pixel would be near 0x871018, which is within the bounds checked below.
    long red = 0, mixed = 0;
    for (uint32_t p : canvas.px) {
        uint32_t v = p & 0xFFFFFF;
        if (v == 0xFF0000)
            ++red;
        else if (v != BG) {
            ++mixed;
            // Between the background and red in every channel.
            EXPECT_GE((v >> 16) & 0xFF, 0x10u);
            EXPECT_LE((v >> 8) & 0xFF, 0x20u);
            EXPECT_LE(v & 0xFF, 0x30u);
        }
    }
    EXPECT_GT(red, 100);
    EXPECT_GT(mixed, 20);
}

TEST_F(TrueType, TextIsClippedAtTheCanvasEdges)
{
    // The draw call names no canvas, so creating big makes it the drawing target, and each small
    // one in the loop takes over in turn.
    canvas_buffer big(600, 300, BG);
    draw_text_ttf_font(150, 120, "Wide Text", "default.ttf", 50, 0xFFFFFF00);
    auto want = big.px;
    // Each pair is the left and top of an 80 by 40 window in the big canvas. Moving the text by
    // the same amount must give the same picture: for {300, 150} the text starts at (-150, -30),
    // and pixel (0, 0) of the small canvas corresponds to index 300 + 150 * 600 = 90300 of the big
    // one.
    const int windows[][2] = {{160, 110}, {300, 150}, {100, 100}, {400, 130}};
    for (auto& w : windows) {
        canvas_buffer small(80, 40, BG);
        draw_text_ttf_font(150 - w[0], 120 - w[1], "Wide Text", "default.ttf", 50, 0xFFFFFF00);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 80; ++x) {
                // The partial-coverage rule compares with a pixel that may lie outside: only the
                // full-ink pixels must match exactly; the rest may only be ink or background.
                uint32_t ref = want[static_cast<size_t>(w[0] + x + (w[1] + y) * 600)] & 0xFFFFFF;
                if (ref == 0xFFFFFF) {
                    ASSERT_EQ(small.at(x, y), ref) << x << "," << y;
                }
            }
    }
    canvas.fill(BG);
    // Text wholly outside the canvas still returns its advance. Only the unusable sizes below,
    // negative or 1 << 30, return 0.
    EXPECT_GT(draw_text_ttf_font(-5000, -5000, "far", "default.ttf", 30, 0xFFFFFF00), 0);
    EXPECT_GT(draw_text_ttf_font(310, 110, "edge", "default.ttf", 3000, 0xFFFFFF00), 0);
    EXPECT_EQ(draw_text_ttf_font(0, 0, "neg", "default.ttf", -20, 0xFFFFFF00), 0);
    EXPECT_EQ(draw_text_ttf_font(0, 0, "huge", "default.ttf", 1 << 30, 0xFFFFFF00), 0);
    int w = 1, h = 1;
    // The font itself is found, so the result is not null even though the refused size gives a
    // width and height of 0.
    EXPECT_NE(measure_text_ttf_font("huge", "default.ttf", 1 << 30, &w, &h), nullptr);
    EXPECT_EQ(w + h, 0);
}

TEST_F(TrueType, FallBackChainAndShortNames)
{
    stderr_capture err;
    int w, h;
    // Chinese text skips the given font and DEFAULT and uses default.ttf; notobd.ttf is absent.
    std::strcpy(DEFAULT, "cour.ttf");
    EXPECT_GT(draw_text_ttf(10, 10, "\xE4\xB8\xAD", "cour.ttf", 20, 0xFFFFFF00), 0);
    // This has to be read before the calls below add lines of their own. The single line also
    // shows that cour.ttf was not tried, since its bare name would have been reported too.
    EXPECT_EQ(err.text(), "Errore apertura TTF: default.ttf\n");
    ttf_cache_entry* e = measure_text_ttf("\xE4\xB8\xAD", "cour.ttf", 20, &w, &h);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->path, "./FONTS/default.ttf");
    // Latin text uses the given font first, then DEFAULT.
    e = measure_text_ttf("abc", "cour.ttf", 20, &w, &h);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->path, "./FONTS/cour.ttf");
    e = measure_text_ttf("abc", nullptr, 20, &w, &h);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->path, "./FONTS/cour.ttf");
    // Names of four characters or fewer are not drawn with; null text draws nothing.
    EXPECT_EQ(draw_text_ttf_font(0, 0, "abc", "a.tt", 20, 0xFFFFFF00), 0);
    EXPECT_EQ(draw_text_ttf_font(0, 0, nullptr, "default.ttf", 20, 0xFFFFFF00), 0);
    EXPECT_EQ(draw_text_ttf(0, 0, nullptr, "default.ttf", 20, 0xFFFFFF00), 0);
    // No font anywhere: nothing drawn, size 0.
    DEFAULT[0] = 0;
    ASSERT_EQ(std::rename("FONTS/default.ttf", "FONTS/moved.ttf"), 0);
    // Without this the cached ./FONTS/default.ttf would still be served although the file has been
    // renamed.
    ttf_cache_clear();
    EXPECT_EQ(draw_text_ttf(0, 0, "\xE4\xB8\xAD", nullptr, 20, 0xFFFFFF00), 0);
    EXPECT_EQ(measure_text_ttf("\xE4\xB8\xAD", nullptr, 20, &w, &h), nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST_F(TrueType, CacheRecyclesEntryZeroWhenFull)
{
    stderr_capture err;
    ttf_cache_entry* first = get_font_for_path("./FONTS/default.ttf");
    ASSERT_EQ(first, &g_fonts[0]);
    // Fills the remaining entries in order. Extra slashes name the same file with different text
    // (one slash more for each i), and the cache compares the text of the path, so each load takes
    // a new entry.
    for (int i = 1; i < TTF_CACHE_SIZE; ++i) {
        std::string p = "./FONTS/../FONTS/" + std::string(static_cast<size_t>(i), '.').replace(0, i, "") + "cour.ttf";
        p = "./FONTS/" + std::string(static_cast<size_t>(i), '/') + "cour.ttf";  // distinct paths, one file
        ASSERT_EQ(get_font_for_path(p.c_str()), &g_fonts[i]);
    }
    // Leaving out the "./" makes this a new key, and with no entry free it replaces entry 0. A
    // pointer obtained earlier, such as first, then describes a different font, so entries must
    // not be held across further loads.
    ttf_cache_entry* again = get_font_for_path("FONTS/default.ttf");
    EXPECT_EQ(again, &g_fonts[0]);
    EXPECT_STREQ(g_fonts[0].path, "FONTS/default.ttf");
    EXPECT_EQ(err.text(), "");
}

}  // namespace
