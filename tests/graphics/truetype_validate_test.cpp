// TrueType checks before stb_truetype reads a file: every installed DejaVu font and each of its
// glyphs passes; damaged tables are refused as "TTF non valido"; a damaged glyph draws nothing
// and keeps its advance; the saved fuzz reproducers load, draw and measure without harm.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/truetype.h"
#include "graphics/ttf_validate.h"
#include "tests/graphics/text_canvas.h"

namespace {

using text_test::canvas_buffer;
using text_test::font_dir;
using text_test::stderr_capture;
using bytes = std::vector<unsigned char>;

constexpr uint32_t BG = 0x203040;

// Lists the visible files of a folder whose names end in suffix; an empty suffix matches every
// name. A folder that cannot be opened gives an empty list, so callers check the count before
// looping. Skipping names with a leading dot also drops "." and "..".
std::vector<std::string> files_in(const std::string& dir, const std::string& suffix)
{
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n[0] != '.' && n.size() >= suffix.size() &&
                n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
                out.push_back(dir + "/" + n);
        }
        closedir(d);
    }
    // readdir promises no order, so sorting keeps the order of the cases the same from run to run.
    std::sort(out.begin(), out.end());
    return out;
}

// Font files store numbers with the high byte first. These helpers do no bounds check, so the
// caller must keep at + 1 (at + 3 for get32) inside the buffer.
uint32_t get16(const bytes& f, size_t at)
{
    return f[at] << 8 | f[at + 1];
}
uint32_t get32(const bytes& f, size_t at)
{
    return get16(f, at) << 16 | get16(f, at + 2);
}
// Only the low 16 bits are stored, so a larger value wraps.
void put16(bytes& f, size_t at, uint32_t v)
{
    f[at] = static_cast<unsigned char>(v >> 8);
    f[at + 1] = static_cast<unsigned char>(v);
}

// Offset of a table in a single font file (0 when absent) and its directory record.
size_t table_of(const bytes& f, const char* tag, size_t* record = nullptr)
{
    // The tag is compared byte for byte, so changing one letter's case is enough to hide a table.
    // The record is written only when the table is found.
    for (size_t i = 0; i < get16(f, 4); ++i)
        if (std::memcmp(&f[12 + 16 * i], tag, 4) == 0) {
            if (record) *record = 12 + 16 * i;
            return get32(f, 12 + 16 * i + 8);
        }
    return 0;
}

// Offset in the file of glyph g's outline and its length.
size_t glyph_at(const bytes& f, unsigned g, size_t* len)
{
    // The loca table gives each glyph's start within glyf, and the following entry marks its end,
    // so the table holds one entry more than there are glyphs. Two equal entries mean a glyph with
    // no outline and a length of 0.
    const size_t loca = table_of(f, "loca"), glyf = table_of(f, "glyf");
    const bool wide = get16(f, table_of(f, "head") + 50) != 0;
    // The wide form stores byte offsets in 4 bytes. The short form stores half the offset in 2
    // bytes, so a stored 0x0123 means byte 0x0246.
    const size_t a = wide ? get32(f, loca + 4 * g) : 2 * get16(f, loca + 2 * g);
    const size_t b = wide ? get32(f, loca + 4 * g + 4) : 2 * get16(f, loca + 2 * g + 2);
    *len = b - a;
    return glyf + a;
}

unsigned glyph_count(const bytes& f)
{
    return get16(f, table_of(f, "maxp") + 4);
}

TEST(TtfValidate, EveryInstalledDejaVuFontAndGlyphIsGood)
{
    // The folder constant ends in a slash and files_in adds its own, so the last character is
    // dropped.
    const auto fonts = files_in(text_test::DEJAVU.substr(0, text_test::DEJAVU.size() - 1), ".ttf");
    // Without a minimum count, an empty folder would let the loop pass without testing anything.
    ASSERT_GE(fonts.size(), 4u);
    for (const std::string& path : fonts) {
        SCOPED_TRACE(path);
        const bytes f = text_test::read_file(path);
        ttf_layout layout;
        int offset = -1;
        ASSERT_TRUE(ttf_validate_font(f.data(), f.size(), &offset, &layout));
        EXPECT_EQ(offset, 0);
        EXPECT_EQ(layout.num_glyphs, glyph_count(f));
        // Bad glyphs are counted rather than checked one by one, so a broken font reports a single
        // number and not thousands of failures.
        unsigned bad = 0;
        for (unsigned g = 0; g < layout.num_glyphs; ++g)
            bad += !ttf_validate_glyph(f.data(), layout, static_cast<int>(g));
        EXPECT_EQ(bad, 0u);
        // An index just past the last glyph is accepted because it has no outline that could be
        // wrong.
        EXPECT_TRUE(ttf_validate_glyph(f.data(), layout, static_cast<int>(layout.num_glyphs)));  // no outline
    }
}

class TtfDamage : public testing::Test {
protected:
    void SetUp() override { ttf_cache_clear(); }
    void TearDown() override { ttf_cache_clear(); }
    font_dir dir;
    canvas_buffer canvas{400, 100, BG};
    // Stays undamaged: each case changes its own copy, so no damage carries over to the next one.
    const bytes sans = text_test::read_file(text_test::DEJAVU + "DejaVuSans.ttf");
};

TEST_F(TtfDamage, DamagedTablesAreRefusedAsInvalid)
{
    ASSERT_GT(sans.size(), 1000u);
    // The reader looks code points up in the last Unicode subtable: format 12 here. Demoting
    // that record to a Mac one leaves the Windows BMP subtable (format 4) in use.
    const size_t cmap = table_of(sans, "cmap");
    size_t bmp = 0, full = 0, full_record = 0;
    // Finds both Windows subtables by platform and encoding: 3/1 for the BMP and 3/10 for the full
    // range. Each 8-byte record holds its offset at +4, counted from the start of cmap.
    for (size_t i = 0; i < get16(sans, cmap + 2); ++i) {
        const size_t rec = cmap + 4 + 8 * i;
        if (get16(sans, rec) == 3 && get16(sans, rec + 2) == 1) bmp = cmap + get32(sans, rec + 4);
        if (get16(sans, rec) == 3 && get16(sans, rec + 2) == 10) {
            full = cmap + get32(sans, rec + 4);
            full_record = rec;
        }
    }
    ASSERT_NE(bmp, 0u);
    ASSERT_NE(full, 0u);
    ASSERT_EQ(get16(sans, bmp), 4u);
    ASSERT_EQ(get16(sans, full), 12u);
    // Writes platform 1 into the record of the full subtable. Cases that damage the BMP subtable
    // need this first, since otherwise the reader would use format 12 and never meet the damage.
    auto bmp_only = [&](bytes& f) { put16(f, full_record, 1); };
    {
        // A control: demoting the record alone leaves a font that loads, so the refusals below
        // come from the damage added to it.
        bytes f = sans;
        bmp_only(f);
        text_test::write_file("bmp.ttf", f);
        EXPECT_NE(get_font_for_path("bmp.ttf"), nullptr);
    }
    struct damage_case {
        const char* name;
        std::function<void(bytes&)> damage;
    } cases[] = {
        {"segment count beyond the subtable",
         [&](bytes& f) {
             bmp_only(f);
             // The word at +6 is twice the segment count, so 0xFFFE claims 32767 segments.
             put16(f, bmp + 6, 0xFFFE);
         }},
        {"search range past the segments",
         [&](bytes& f) {
             bmp_only(f);
             // The word at +12 is the distance in bytes that the binary search may skip at its
             // start. Adding 0x400 moves that jump 512 two-byte entries further.
             put16(f, bmp + 12, get16(f, bmp + 12) + 0x400);
         }},
        {"glyph array offset past the subtable",
         [&](bytes& f) {
             bmp_only(f);
             // The glyph offsets follow 14 header bytes, three arrays of segs words and 2 bytes of
             // padding. With 100 segments the first one is at 16 + 600 = 616.
             const size_t segs = get16(f, bmp + 6) / 2;
             put16(f, bmp + 16 + 6 * segs, 0xFFF0);
         }},
        {"cmap format the reader cannot look up",
         [&](bytes& f) {
             bmp_only(f);
             put16(f, bmp, 2);
         }},
        {"group count past the subtable", [&](bytes& f) { put16(f, full + 12, 0x7FFF); }},
        {"kern pair count past the table", [&](bytes& f) { put16(f, table_of(f, "kern") + 10, 0xFFFF); }},
        {"GPOS lookup count past the table",
         [&](bytes& f) {
             const size_t gpos = table_of(f, "GPOS");
             // The word at +8 of GPOS leads to the lookup list, whose first word is the number of
             // lookups.
             put16(f, gpos + get16(f, gpos + 8), 0xFFFF);
         }},
        {"loca entry past glyf",
         [&](bytes& f) {
             // Entry 5 is changed in whichever form the font uses. In the wide form only the upper
             // half is overwritten, which already gives an offset of at least 0x7FFF0000; in the
             // short form 0xFFFF means byte 131070.
             const size_t loca = table_of(f, "loca");
             const bool wide = get16(f, table_of(f, "head") + 50) != 0;
             if (wide)
                 put16(f, loca + 4 * 5, 0x7FFF);
             else
                 put16(f, loca + 2 * 5, 0xFFFF);
         }},
        {"more long metrics than hmtx holds", [&](bytes& f) { put16(f, table_of(f, "hhea") + 34, 0xFFFF); }},
        {"glyph offset format unknown", [&](bytes& f) { put16(f, table_of(f, "head") + 50, 2); }},
        {"no glyf table (CFF outlines)",
         [&](bytes& f) {
             size_t rec = 0;
             table_of(f, "glyf", &rec);
             std::memcpy(&f[rec], "glyF", 4);
         }},
    };
    for (const damage_case& c : cases) {
        SCOPED_TRACE(c.name);
        bytes f = sans;
        c.damage(f);
        text_test::write_file("bad.ttf", f);
        // Every case reuses the name bad.ttf, so a case that did load would otherwise be returned
        // from the cache for the cases after it.
        ttf_cache_clear();
        stderr_capture err;
        EXPECT_EQ(get_font_for_path("bad.ttf"), nullptr);
        EXPECT_EQ(err.text(), "TTF non valido: bad.ttf\n");
    }
    text_test::write_file("good.ttf", sans);
    EXPECT_NE(get_font_for_path("good.ttf"), nullptr);
}

// Composite glyphs of DejaVu Sans (accented letters) damaged one way each: those glyphs draw
// nothing and keep their advance, simple glyphs draw exactly as before.
TEST_F(TtfDamage, DamagedCompositeGlyphsDrawNothingAndKeepTheirAdvance)
{
    const char* const composite = "\xC3\xA9\xC3\xA0\xC3\xB1";  // é à ñ
    const char* const simple = "Hxe";
    text_test::write_file("good.ttf", sans);
    int w_comp, w_simple, h;
    // These widths from the undamaged font are the reference for every case below.
    ASSERT_NE(measure_text_ttf_font(composite, "good.ttf", 30, &w_comp, &h), nullptr);
    ASSERT_NE(measure_text_ttf_font(simple, "good.ttf", 30, &w_simple, &h), nullptr);
    EXPECT_EQ(draw_text_ttf_font(5, 5, simple, "good.ttf", 30, static_cast<int>(0xFFFFFF00u)), w_simple);
    const auto simple_pixels = canvas.px;
    canvas.fill(BG);
    EXPECT_EQ(draw_text_ttf_font(5, 5, composite, "good.ttf", 30, static_cast<int>(0xFFFFFF00u)), w_comp);
    // Shows that the accented letters do leave ink when undamaged, so an empty canvas later is the
    // effect of the damage.
    ASSERT_GT(canvas.count_not(BG), 50);

    // Applies `damage` to the first component of every composite glyph.
    auto each_composite = [&](const std::function<void(bytes&, size_t, unsigned)>& damage) {
        bytes f = sans;
        unsigned n = 0;
        for (unsigned g = 0; g < glyph_count(f); ++g) {
            size_t len;
            const size_t at = glyph_at(f, g, &len);
            // A negative contour count marks a composite glyph. The length test comes first and
            // guarantees the 10-byte header plus the flags and glyph index of the first component,
            // which are the fields that the cases overwrite.
            if (len >= 14 && static_cast<int16_t>(get16(f, at)) < 0) {
                damage(f, at + 10, g);
                ++n;
            }
        }
        EXPECT_GT(n, 100u);
        return f;
    };
    // c points at a component: flags at c, glyph index at c + 2, offsets from c + 4. A component
    // naming its own glyph would recurse without end if it were followed. Clearing flag 2 turns
    // the two offsets into point numbers.
    struct glyph_case {
        const char* name;
        std::function<void(bytes&, size_t, unsigned)> damage;
    } cases[] = {
        {"component refers to its own glyph", [](bytes& f, size_t c, unsigned g) { put16(f, c + 2, g); }},
        {"component index beyond the glyph count", [](bytes& f, size_t c, unsigned) { put16(f, c + 2, 0xFFFF); }},
        {"component placed by matching points", [](bytes& f, size_t c, unsigned) { put16(f, c, get16(f, c) & ~2u); }},
        {"component shifted out of 16-bit range",
         [](bytes& f, size_t c, unsigned) {
             // A word offset near the 16-bit limit; byte offsets get a missing glyph instead.
             const uint32_t flags = get16(f, c);
             // Flag 1 means that the offsets are words, and 0xC8 covers the three flags for a
             // scaled component. Only an unscaled word offset is set to 32767, where adding a
             // positive coordinate leaves the 16-bit range.
             if ((flags & 1) && !(flags & 0xC8))
                 put16(f, c + 4, 0x7FFF);
             else
                 put16(f, c + 2, 0xFFFF);
         }},
    };
    for (const glyph_case& c : cases) {
        SCOPED_TRACE(c.name);
        ttf_cache_clear();
        text_test::write_file("damaged.ttf", each_composite(c.damage));
        stderr_capture err;
        canvas.fill(BG);
        int w = -1;
        ASSERT_NE(measure_text_ttf_font(composite, "damaged.ttf", 30, &w, &h), nullptr);
        // The advance comes from the metrics tables, which the damage does not touch, so measuring
        // must still give the original width.
        EXPECT_EQ(w, w_comp);
        EXPECT_EQ(draw_text_ttf_font(5, 5, composite, "damaged.ttf", 30, static_cast<int>(0xFFFFFF00u)), w_comp);
        EXPECT_EQ(canvas.count_not(BG), 0);
        EXPECT_EQ(draw_text_ttf_font(5, 5, simple, "damaged.ttf", 30, static_cast<int>(0xFFFFFF00u)), w_simple);
        EXPECT_EQ(canvas.px, simple_pixels);
        EXPECT_EQ(err.text(), "");
    }
}

// A simple glyph ('H') damaged in its point data: it draws nothing, the font still loads.
TEST_F(TtfDamage, DamagedSimpleGlyphsDrawNothing)
{
    // The largest simple glyph: long enough for every damage below.
    unsigned target = 0;
    size_t best = 0;
    for (unsigned g = 0; g < glyph_count(sans); ++g) {
        size_t len;
        const size_t at = glyph_at(sans, g, &len);
        // A positive contour count selects simple glyphs, leaving out composites, which have a
        // negative one.
        if (len > best && len >= 12 && static_cast<int16_t>(get16(sans, at)) > 0) {
            best = len;
            target = g;
        }
    }
    ASSERT_GT(best, 100u);
    size_t len;
    const size_t at = glyph_at(sans, target, &len);
    const size_t contours = get16(sans, at);
    // After the 10-byte header come one end point per contour and then the instruction length.
    // With 3 contours the end points are at +10, +12 and +14 and the length is at +16.
    struct simple_case {
        const char* name;
        std::function<void(bytes&)> damage;
    } cases[] = {
        {"point count past the glyph", [&](bytes& f) { put16(f, at + 10 + 2 * (contours - 1), 0xFFF0); }},
        {"end points decreasing",
         [&](bytes& f) {
             // A first end point of 0xFFF0 lies above the one after it. With a single contour
             // there is no later one to compare with, so the point count itself is made too large.
             if (contours > 1)
                 put16(f, at + 10, 0xFFF0);
             else
                 put16(f, at + 10, 0xFFFF);
         }},
        {"instructions past the glyph", [&](bytes& f) { put16(f, at + 10 + 2 * contours, 0xFFFF); }},
        {"header longer than the glyph", [&](bytes& f) { put16(f, at, 0x7FFF); }},
        {"box many line heights wide",
         [&](bytes& f) {
             // 0x8001 is -32767 as a signed value, so the box becomes 65534 units wide.
             put16(f, at + 2, 0x8001);
             put16(f, at + 6, 0x7FFF);
         }},
    };
    ttf_layout layout;
    int offset;
    for (const simple_case& c : cases) {
        SCOPED_TRACE(c.name);
        bytes f = sans;
        c.damage(f);
        // The font check must accept these files, since outlines are judged glyph by glyph. One
        // bad glyph then costs only itself, as the neighbour tested last shows.
        ASSERT_TRUE(ttf_validate_font(f.data(), f.size(), &offset, &layout));
        EXPECT_FALSE(ttf_validate_glyph(f.data(), layout, static_cast<int>(target)));
        EXPECT_TRUE(ttf_validate_glyph(f.data(), layout, static_cast<int>(target) == 1 ? 2 : 1));
    }
}

// Every simple glyph's box moved below the baseline while its points stay above it: the bitmap's
// top row is then the baseline and every edge lies above the bitmap, which the rasteriser cannot
// take. Those glyphs draw nothing, keep their advance, and the font still loads.
TEST_F(TtfDamage, OutlinesAboveTheirBoxAtTheBaselineAreNotRasterised)
{
    const char* const text = "Hxe";
    text_test::write_file("good.ttf", sans);
    int w_good, h;
    ASSERT_NE(measure_text_ttf_font(text, "good.ttf", 30, &w_good, &h), nullptr);
    bytes f = sans;
    unsigned moved = 0;
    for (unsigned g = 0; g < glyph_count(f); ++g) {
        size_t len;
        const size_t at = glyph_at(f, g, &len);
        // Only simple glyphs are moved. The box fields are xMin, yMin, xMax and yMax at +2, +4, +6
        // and +8, and -500 is stored as 0xFE0C.
        if (len >= 12 && static_cast<int16_t>(get16(f, at)) > 0) {
            put16(f, at + 4, static_cast<uint16_t>(-500));  // yMin
            put16(f, at + 8, 0);                            // yMax
            ++moved;
        }
    }
    ASSERT_GT(moved, 1000u);
    text_test::write_file("low.ttf", f);
    stderr_capture err;
    // Several sizes are tried because the scaled box, and with it the bitmap, changes with the
    // size.
    for (int size : {12, 30, 77}) {
        SCOPED_TRACE(size);
        canvas.fill(BG);
        int w;
        ASSERT_NE(measure_text_ttf_font(text, "low.ttf", size, &w, &h), nullptr);
        EXPECT_EQ(draw_text_ttf_font(5, 5, text, "low.ttf", size, static_cast<int>(0xFFFFFF00u)), w);
        EXPECT_EQ(canvas.count_not(BG), 0);
    }
    EXPECT_EQ(err.text(), "");
}

// The saved fuzz reproducers: four bytes of drawing parameters, then the font file, as the fuzz
// target reads them. Each loads or is refused, draws and measures, without harm.
TEST_F(TtfDamage, FuzzReproducersDrawAndMeasureSafely)
{
    const auto files = files_in(std::string(QUESMAR_SOURCE_DIR) + "/fuzz/regressions/fuzz_truetype", "");
    ASSERT_FALSE(files.empty());
    // Between them the texts cover kerning pairs, accented, Greek and Cyrillic letters, then
    // Chinese, an emoji and a stray byte that is not valid UTF-8.
    const char* const texts[] = {
        "AV To Wa 0123 Hz",
        "\xc3\x84\xc3\xa9\xc3\xb1 \xce\xa9\xce\xbb \xd0\x96",
        "\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80 \xff x",
    };
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const bytes in = text_test::read_file(path);
        // Four bytes must be present before begin() + 4 is a valid position; the font after them
        // may be empty.
        ASSERT_GE(in.size(), 4u);
        text_test::write_file("font.ttf", bytes(in.begin() + 4, in.end()));
        // Maps the first byte to a size from 1 to 80; 200 gives 200 % 80 + 1 = 41.
        const int px = in[0] % 80 + 1;
        stderr_capture err;
        for (const char* text : texts) {
            ttf_cache_clear();
            canvas.fill(BG);
            // The position bytes are taken as signed, so 0xF0 means -16 and text can also start
            // outside the canvas.
            draw_text_ttf_font(static_cast<int8_t>(in[1]), static_cast<int8_t>(in[2]), text, "font.ttf", px,
                               static_cast<int>(0xFF804000u));
            // Starting h at -1 means the check passes only if measuring sets it, whether the font
            // was loaded or refused.
            int w = 0, h = -1;
            measure_text_ttf_font(text, "font.ttf", px, &w, &h);
            EXPECT_GE(h, 0);
        }
    }
}

}  // namespace
