// fuzz_seeds OUTDIR — writes a starting corpus for every fuzz target into OUTDIR/<target>/.
// Everything is made here: calibration files, sweep records, file names, BMP files, a small
// TrueType font, text, built-in images, serial packets, text entries and directory trees.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "graphics/image_codec.h"

namespace {

using bytes = std::vector<uint8_t>;
// Set by main before the first seed function runs; save builds each path from it.
std::string out_dir;

// Appends the low n bytes of v, lowest byte first, whatever the byte order of the host. n may be
// at most 8, because a shift by the full 64 bits is undefined.
void put(bytes& b, uint64_t v, int n)
{
    for (int i = 0; i < n; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Highest byte first, as TrueType tables need it; n may be at most 4. Negative values are cut to
// 16 bits by the callers, so -400 goes out as FE 70.
void put_be(bytes& b, uint32_t v, int n)
{
    for (int i = n - 1; i >= 0; i--) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_f(bytes& b, float f)
{
    // memcpy takes the bit pattern of the float without breaking the aliasing rules; put then
    // fixes the byte order.
    uint32_t u;
    std::memcpy(&u, &f, 4);
    put(b, u, 4);
}

void save(const char* target, const std::string& name, const bytes& b)
{
    const std::string d = out_dir + "/" + target;
    // mkdir makes one level at a time, so the parent comes first. Its result is ignored because
    // both directories already exist from the second seed of a target on.
    mkdir(out_dir.c_str(), 0755);
    mkdir(d.c_str(), 0755);
    FILE* f = std::fopen((d + "/" + name).c_str(), "wb");
    if (!f) return;
    // An empty vector may have a null data pointer, so the write is skipped; the file is still
    // created, with length 0.
    if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}
// Puts the parameter bytes a target reads first in front of the text. No terminating zero is
// written: the end of the file ends the text.
void save_text(const char* target, const std::string& name, const std::string& s, const bytes& head = {})
{
    bytes b = head;
    b.insert(b.end(), s.begin(), s.end());
    save(target, name, b);
}

// ---- calibration files: 32-byte header, five arrays of complex floats ----
bytes cal_file(uint16_t points, uint32_t magic = 0x564E4143, uint32_t version = 2)
{
    bytes b;
    // The fields up to the arrays take 4 + 4 + 8 + 8 + 2 + 2 + 4 = 32 bytes. A file then has 32 +
    // 40 * points bytes, for example 472 for 11 points.
    put(b, magic, 4);
    put(b, version, 4);
    put(b, 1000000, 8);
    put(b, 800000000, 8);
    put(b, points, 2);
    put(b, 0, 2);
    put(b, 0, 4);
    for (int k = 0; k < 5; k++)
        for (int i = 0; i < points; i++) {
            // Each array starts from its own real part, 0.5 for the first down to 0.1 for the
            // fifth, and changes slowly with the point, so neither arrays nor points are all
            // alike.
            put_f(b, 0.5f - 0.1f * static_cast<float>(k) + 0.001f * static_cast<float>(i));
            put_f(b, -0.01f * static_cast<float>(i));
        }
    return b;
}

void cal_seeds()
{
    save("fuzz_cal_file", "two_points", cal_file(2));
    save("fuzz_cal_file", "eleven_points", cal_file(11));
    save("fuzz_cal_file", "largest_grid", cal_file(2001));
    bytes cut = cal_file(11);
    // Five bytes off the end take the last imaginary part and one byte of the real part before it,
    // so the file ends inside a float.
    cut.resize(cut.size() - 5);
    save("fuzz_cal_file", "truncated", cut);
    save("fuzz_cal_file", "bad_magic", cal_file(11, 0x12345678));
    save("fuzz_cal_file", "old_version", cal_file(11, 0x564E4143, 1));
    save("fuzz_cal_file", "empty", {});
}

// ---- sweep records: 4 parameter bytes, then 32-byte records ----
void record(bytes& b, int32_t fr, int32_t fi, int32_t ar, int32_t ai, int32_t br, int32_t bi, uint16_t index)
{
    // Reference pair first, then the two measured pairs: 24 bytes, which puts the index at offset
    // 24, where the sweep target reads it. The six zero bytes fill the record up to 32.
    for (int32_t v : {fr, fi, ar, ai, br, bi}) put(b, static_cast<uint32_t>(v), 4);
    put(b, index, 2);
    put(b, 0, 6);
}

void record_seeds()
{
    for (int points : {8, 16, 101}) {
        bytes b;
        put(b, static_cast<uint16_t>(points), 2);
        // Third parameter byte: its lowest bit makes the target compute and use a calibration,
        // here for the 16-point grid only. The fourth byte is read and ignored.
        b.push_back(points == 16 ? 1 : 0);
        b.push_back(0);
        for (int i = 0; i < points; i++) {
            // A resistor of about 100 ohm: S11 = 1/3; a capacitor-like phase for the last grid.
            const int32_t ar = points == 101 ? 100000 - 1800 * i : 33333;
            // On the 101-point grid the real part falls from 100000 to -80000 while the imaginary
            // part steps from 0 to -120000 and starts again every seven points, so the phase keeps
            // changing.
            const int32_t ai = points == 101 ? -20000 * (i % 7) : 0;
            record(b, 100000, 0, ar, ai, 70000, -1000 * i, static_cast<uint16_t>(i));
        }
        save("fuzz_sweep_record", "grid_" + std::to_string(points), b);
        // The same records as a whole sweep's FIFO stream: 2 bytes of grid, then the line.
        bytes fifo(b.begin() + 4, b.end());
        // The copy above left out all four parameter bytes; only the two grid bytes go back in
        // front, since this stream has no calibration flag.
        fifo.insert(fifo.begin(), b.begin(), b.begin() + 2);
        save("fuzz_sweep_fifo", "grid_" + std::to_string(points), fifo);
    }
    bytes z;
    put(z, 8, 2);
    put(z, 0, 2);
    record(z, 0, 0, 5, 5, 5, 5, 0);  // no forward wave
    // The smallest nonzero reference under the largest 32-bit values gives the largest ratios,
    // which the target requires to be finite.
    record(z, 1, 0, INT32_MIN, INT32_MAX, INT32_MIN, 1, 1);
    record(z, 0, 0, 0, 0, 0, 0, 65535);  // beyond every grid
    save("fuzz_sweep_record", "edges", z);
    bytes zf(z.begin() + 4, z.end());
    zf.insert(zf.begin(), z.begin(), z.begin() + 2);
    save("fuzz_sweep_fifo", "edges", zf);
    // This seed and the two after it hold only the grid bytes, low byte first: {5, 0} is 5, {9, 1}
    // is 265 and {0xFD, 0x0A} is 2813.
    save("fuzz_sweep_fifo", "filler_only", {5, 0});
    // Grid values from 254 on: one answer followed by bytes nobody asked for.
    save("fuzz_sweep_fifo", "out_of_step_first", {9, 1});
    save("fuzz_sweep_fifo", "out_of_step_later", {0xFD, 0x0A});  // 21 points, 2 bytes behind the last answer
}

// ---- file names ----
void name_seeds()
{
    // Paths with drives and both slash kinds, a bare drive, port-like names, trailing blanks, a
    // wildcard, a tab and UTF-8. The file number follows the place in this list, so a name
    // inserted in the middle renames the seeds after it.
    const char* names[] = {"C:\\data\\vna.cal",
                           "D:\\music [DIR]",
                           "vna.cal",
                           "data/",
                           "c:",
                           "C:\\",
                           "TCP:127.0.0.1:80",
                           "UDP-SERVER:5000",
                           "TCP_PORT:1",
                           "name with blanks   ",
                           "./data\\\\x.cal",
                           "*.cal",
                           "$picture.bmp",
                           "a\tb",
                           "\xc3\xa9t\xc3\xa9.cal"};
    int k = 0;
    for (const char* n : names) save_text("fuzz_file_names", "name" + std::to_string(k++), n);
    // The two long names have 204 and 160 characters.
    save_text("fuzz_file_names", "long", std::string(200, 'a') + ".cal");
    save_text("fuzz_file_names", "long_drive", "C:" + std::string(158, 'b'));
}

// ---- BMP files: 4 parameter bytes, then the file ----
bytes bmp(int w, int h, int depth, int palette_entries)
{
    // BMP rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes and
    // become 16, one pixel of 8 bits becomes 4.
    const int row = ((w * depth / 8) + 3) & ~3;
    // File header, info header and four bytes per palette entry: pixels start at 54 without a
    // palette and at 1078 with 256 entries.
    const uint32_t offset = 14 + 40 + 4 * palette_entries;
    bytes b = {'B', 'M'};
    put(b, offset + static_cast<uint32_t>(row * h), 4);
    put(b, 0, 4);
    put(b, offset, 4);
    put(b, 40, 4);
    put(b, static_cast<uint32_t>(w), 4);
    put(b, static_cast<uint32_t>(h), 4);
    put(b, 1, 2);
    put(b, static_cast<uint32_t>(depth), 2);
    put(b, 0, 4);
    put(b, static_cast<uint32_t>(row * h), 4);
    put(b, 2835, 4);
    put(b, 2835, 4);
    put(b, static_cast<uint32_t>(palette_entries), 4);
    put(b, 0, 4);
    // A grey ramp: multiplying by 0x010101 puts the same value in blue, green and red and leaves
    // the fourth byte 0.
    for (int i = 0; i < palette_entries; i++) put(b, static_cast<uint32_t>(i * 0x010101), 4);
    // The pattern runs over the whole padded row, so the padding bytes are not zero either.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < row; x++) b.push_back(static_cast<uint8_t>((x * 37 + y * 11) & 0xFF));
    return b;
}

void bmp_seeds()
{
    const bytes params[] = {{0, 0, 0, 255}, {250, 240, 1, 128}, {40, 30, 2, 255}, {0, 0, 3, 200}};
    int k = 0;
    struct shape {
        int w, h, d;
    };
    for (const shape& sh : {shape{8, 6, 8}, shape{5, 3, 24}, shape{70, 50, 24}, shape{1, 1, 8}}) {
        const int w = sh.w, h = sh.h, d = sh.d;
        // There are as many parameter sets as shapes, so each shape gets its own; k advances only
        // in the save below.
        bytes b = params[k % 4];
        bytes f = bmp(w, h, d, d == 8 ? 256 : 0);
        b.insert(b.end(), f.begin(), f.end());
        save("fuzz_bmp", "bmp" + std::to_string(k++), b);
    }
}

// ---- a small TrueType font: 27 glyphs (A..Z), one with quadratic curves, kerning A-V ----
struct table {
    // Exactly four characters, since the table directory copies four bytes from here.
    const char* tag;
    bytes data;
};

// Builds each table on its own, then joins them behind a directory. long_loca selects 32-bit glyph
// offsets instead of 16-bit halves; cmap_format may be 6 or 12, and another value gives format 4.
bytes ttf_font(bool long_loca, int cmap_format = 4)
{
    constexpr int GLYPHS = 27;
    // Glyph outlines: a square and a curved shape (off-curve points).
    bytes square, curve;
    auto glyph_header = [](bytes& g, int contours, int x0, int y0, int x1, int y1) {
        put_be(g, static_cast<uint32_t>(contours), 2);
        for (int v : {x0, y0, x1, y1}) put_be(g, static_cast<uint16_t>(v), 2);
    };
    glyph_header(square, 1, 100, 0, 900, 1400);
    put_be(square, 3, 2);                                // last point of the contour
    put_be(square, 0, 2);                                // no instructions
    for (int i = 0; i < 4; i++) square.push_back(0x01);  // on curve, 16-bit deltas
    // Coordinates are stored as steps from the previous point: x runs 100, 900, 900, 100 and y
    // runs 0, 0, 1400, 1400.
    for (int dx : {100, 800, 0, -800}) put_be(square, static_cast<uint16_t>(dx), 2);
    for (int dy : {0, 0, 1400, 0}) put_be(square, static_cast<uint16_t>(dy), 2);
    glyph_header(curve, 2, 50, -300, 950, 1500);
    // Last point of each contour: points 0 to 3 form the first, 4 to 6 the second.
    put_be(curve, 3, 2);
    put_be(curve, 6, 2);
    put_be(curve, 0, 2);
    // Bit 0 marks a point on the curve; the others are quadratic control points. The steps below
    // run on across contours, so the second one starts at (500 + 200, -300 + 400) = (700, 100).
    for (uint8_t f : {0x01, 0x00, 0x01, 0x00, 0x01, 0x01, 0x00}) curve.push_back(f);
    for (int dx : {50, 450, 450, -450, 200, 300, -150}) put_be(curve, static_cast<uint16_t>(dx), 2);
    for (int dy : {0, 1500, -1500, -300, 400, 0, 300}) put_be(curve, static_cast<uint16_t>(dy), 2);
    // The outline has 51 bytes. The short offset table stores half of each offset, so glyphs must
    // start at even positions.
    if (curve.size() & 1) curve.push_back(0);

    bytes glyf, loca;
    auto loca_put = [&](size_t at) {
        long_loca ? put_be(loca, static_cast<uint32_t>(at), 4) : put_be(loca, static_cast<uint32_t>(at / 2), 2);
    };
    // Glyph 1 also starts at offset 0; two equal neighbouring offsets mean a glyph without an
    // outline.
    loca_put(0);  // glyph 0: empty
    for (int g = 1; g < GLYPHS; g++) {
        loca_put(glyf.size());
        // Odd glyphs are squares and even ones curves: A is 1 and square, B is 2 and curved.
        const bytes& o = (g % 2) ? square : curve;
        glyf.insert(glyf.end(), o.begin(), o.end());
    }
    loca_put(glyf.size());
    loca_put(glyf.size());  // end of the last glyph (27 + 1 entries)
    // The calls above add 1 + 26 + 2 = 29 offsets; the table holds one per glyph plus the end, so
    // 28 remain and the end offset is still among them.
    loca.resize(long_loca ? 4 * (GLYPHS + 1) : 2 * (GLYPHS + 1));

    bytes head;
    put_be(head, 0x00010000, 4);
    put_be(head, 0x00010000, 4);
    put_be(head, 0, 4);
    // Magic number the TrueType format prescribes for this table.
    put_be(head, 0x5F0F3CF5, 4);
    put_be(head, 0x000B, 2);
    put_be(head, 2048, 2);  // units per em
    put_be(head, 0, 4);
    put_be(head, 0, 4);
    put_be(head, 0, 4);
    put_be(head, 0, 4);
    for (int v : {0, -300, 1000, 1500}) put_be(head, static_cast<uint16_t>(v), 2);
    put_be(head, 0, 2);
    put_be(head, 8, 2);
    put_be(head, 2, 2);
    // Must agree with the entry width loca_put used, or a reader would take the glyph offsets at
    // the wrong size.
    put_be(head, long_loca ? 1 : 0, 2);  // index to loc format
    put_be(head, 0, 2);

    bytes hhea;
    put_be(hhea, 0x00010000, 4);
    put_be(hhea, 1600, 2);                         // ascender
    put_be(hhea, static_cast<uint16_t>(-400), 2);  // descender
    put_be(hhea, 0, 2);
    put_be(hhea, 1100, 2);
    // These 22 bytes of zeros bring the metric count to offset 34, its fixed place at the end of
    // the 36-byte table.
    for (int i = 0; i < 11; i++) put_be(hhea, 0, 2);
    put_be(hhea, GLYPHS, 2);  // long metrics

    bytes maxp;
    put_be(maxp, 0x00005000, 4);
    put_be(maxp, GLYPHS, 2);

    bytes hmtx;
    // The advance grows by 20 units per glyph, from 1020 for A to 1520 for Z, so a mix-up of
    // glyphs changes the measured width. hhea declares 27 long metrics, so each glyph needs its
    // pair here.
    for (int g = 0; g < GLYPHS; g++) {
        put_be(hmtx, 1000 + 20 * static_cast<uint32_t>(g), 2);
        put_be(hmtx, 50, 2);
    }

    bytes cmap;
    put_be(cmap, 0, 2);
    put_be(cmap, 1, 2);
    put_be(cmap, 3, 2);
    put_be(cmap, 1, 2);
    // The subtable follows directly: 4 bytes of header and one 8-byte encoding record.
    put_be(cmap, 12, 4);
    const int segs = 2;
    bytes sub;
    if (cmap_format == 12) {  // one group: A..Z -> glyphs 1..26
        put_be(sub, 12, 2);
        put_be(sub, 0, 2);
        put_be(sub, 16 + 12, 4);
        put_be(sub, 0, 4);
        put_be(sub, 1, 4);
        put_be(sub, 'A', 4);
        put_be(sub, 'Z', 4);
        put_be(sub, 1, 4);
    } else if (cmap_format == 6) {  // a trimmed table from 'A'
        put_be(sub, 6, 2);
        // Length of the whole subtable: five 16-bit fields and 26 glyph numbers, 62 bytes.
        put_be(sub, 10 + 2 * 26, 2);
        put_be(sub, 0, 2);
        put_be(sub, 'A', 2);
        put_be(sub, 26, 2);
        for (int g = 1; g <= 26; g++) put_be(sub, static_cast<uint32_t>(g), 2);
    } else {
        put_be(sub, 4, 2);
        // Two segments make 32 bytes: A to Z, and the closing segment at 0xFFFF that the format
        // demands.
        put_be(sub, 16 + 8 * segs, 2);
        put_be(sub, 0, 2);
        put_be(sub, 2 * segs, 2);
        put_be(sub, 4, 2);
        put_be(sub, 1, 2);
        put_be(sub, 0, 2);
        put_be(sub, 'Z', 2);
        put_be(sub, 0xFFFF, 2);
        put_be(sub, 0, 2);
        put_be(sub, 'A', 2);
        put_be(sub, 0xFFFF, 2);
        // The delta is added to the character code modulo 65536: 'A' is 65, and 65 - 64 gives
        // glyph 1. In the closing segment 0xFFFF + 1 wraps to glyph 0.
        put_be(sub, static_cast<uint16_t>(1 - 'A'), 2);
        put_be(sub, 1, 2);
        put_be(sub, 0, 2);
        put_be(sub, 0, 2);
    }
    if (cmap_format == 12) {  // platform 3, encoding 10 for the 32-bit table
        // Bytes 6 and 7 of the table hold the encoding of its single record, written above as 1.
        cmap[6] = 0;
        cmap[7] = 10;
    }
    cmap.insert(cmap.end(), sub.begin(), sub.end());

    bytes kern;
    put_be(kern, 0, 2);
    put_be(kern, 1, 2);
    put_be(kern, 0, 2);
    // Subtable length: 14 bytes of header and one pair of 6 bytes.
    put_be(kern, 14 + 6, 2);
    put_be(kern, 0x0001, 2);
    put_be(kern, 1, 2);
    put_be(kern, 6, 2);
    put_be(kern, 0, 2);
    put_be(kern, 0, 2);
    put_be(kern, 1, 2);              // A
    put_be(kern, 'V' - 'A' + 1, 2);  // V
    // Moves V 120 units closer to A. The first text of the TrueType target starts with "AV", so
    // this pair is used there.
    put_be(kern, static_cast<uint16_t>(-120), 2);

    // The directory must list its tags in ascending order; keep a new table in its alphabetical
    // place.
    std::vector<table> tables = {{"cmap", cmap}, {"glyf", glyf}, {"head", head}, {"hhea", hhea},
                                 {"hmtx", hmtx}, {"kern", kern}, {"loca", loca}, {"maxp", maxp}};
    bytes f;
    put_be(f, 0x00010000, 4);
    put_be(f, static_cast<uint32_t>(tables.size()), 2);
    // Search fields for 8 tables of 16 bytes: 128, its exponent 3 and a remainder of 0. They
    // change with the number of tables.
    put_be(f, 128, 2);
    put_be(f, 3, 2);
    put_be(f, 0, 2);
    size_t offset = 12 + 16 * tables.size();
    for (const table& t : tables) {
        f.insert(f.end(), t.tag, t.tag + 4);
        put_be(f, 0, 4);
        put_be(f, static_cast<uint32_t>(offset), 4);
        put_be(f, static_cast<uint32_t>(t.data.size()), 4);
        // Rounding up to four must match the padding written in the loop below: glyf has 1118
        // bytes and takes 1120. The first table starts at 12 + 16 * 8 = 140.
        offset += (t.data.size() + 3) & ~size_t{3};
    }
    for (const table& t : tables) {
        f.insert(f.end(), t.data.begin(), t.data.end());
        while (f.size() % 4) f.push_back(0);
    }
    return f;
}

void ttf_seeds()
{
    for (int k = 0; k < 4; k++) {
        // Size, x, y and text choice. The target takes the size modulo 80 plus 1, so the four
        // seeds draw at 11, 18, 25 and 32 pixels, and odd k gets the long offset table.
        bytes b = {static_cast<uint8_t>(10 + 7 * k), static_cast<uint8_t>(k * 3), static_cast<uint8_t>(k * 5),
                   static_cast<uint8_t>(k)};
        bytes f = ttf_font(k & 1);
        b.insert(b.end(), f.begin(), f.end());
        save("fuzz_truetype", "font" + std::to_string(k), b);
    }
    for (int format : {6, 12}) {
        // Draws at 21 pixels with text 0, whose capitals are looked up through the character map
        // under test.
        bytes b = {20, 2, 2, 0};
        bytes f = ttf_font(false, format);
        b.insert(b.end(), f.begin(), f.end());
        save("fuzz_truetype", "cmap_format" + std::to_string(format), b);
    }
}

// ---- text: 5 parameter bytes (font, magnification, x, y, colours), then UTF-8 ----
void text_seeds()
{
    // The target provides LAicon.bmp and LAwide.bmp but no LAnone.bmp, so an inline image that is
    // absent is covered too.
    const char* strings[] = {"Hello\nworld",
                             "#12.5 MHz",
                             "\xc3\x84\xc3\xa9\xc2\xb0 \xce\xa9",
                             "ok $LAicon.bmp done",
                             "$LAwide.bmp$LAicon.bmp $LAnone.bmp x",
                             "\xe4\xb8\xad \xf0\x9f\x98\x80",
                             "\x1b\x08\x7f tab\there"};
    int k = 0;
    // The two values with the top bit set choose a custom font; the others are numbers in the font
    // table. Seven strings and six fonts give 42 seeds.
    for (const char* s : strings)
        for (uint8_t font : {uint8_t(0), uint8_t(1), uint8_t(9), uint8_t(14), uint8_t(0x80), uint8_t(0x83)}) {
            save_text("fuzz_text_print", "text" + std::to_string(k), s,
                      {font, static_cast<uint8_t>(k % 16), 4, 20, static_cast<uint8_t>(k * 13)});
            k++;
        }
}

// ---- built-in images: 3 parameter bytes, then an encoded image ----
void image_seeds()
{
    int k = 0;
    for (int enc : {ICO_15BIT, ICO_8BIT, ICO_4BIT})
        for (auto [w, h] : {std::pair{10, 10}, {33, 7}, {1, 1}}) {
            std::vector<uint32_t> px(static_cast<size_t>(w * h));
            for (int i = 0; i < w * h; i++) {
                uint32_t v = (i / 5) % 3 == 0 ? 0xFFFFFFu : static_cast<uint32_t>(i * 0x030507);
                // The two fixed values are strewn over the runs of white and the changing colours,
                // so runs are broken at irregular places.
                if (i % 17 == 3) v = 4;
                if (i % 23 == 5) v = 32;
                // The product above passes 24 bits from pixel 85 on, hence the mask. The colour is
                // then fitted to the encoding before it is encoded.
                px[static_cast<size_t>(i)] = ico_representable(enc, v & 0xFFFFFFu);
            }
            std::vector<unsigned char> img;
            // An image the encoder refuses is skipped without using up a number, so the file names
            // stay consecutive.
            if (!ico_encode(enc, w, h, px.data(), img)) continue;
            bytes b = {static_cast<uint8_t>(k), static_cast<uint8_t>(k * 2), static_cast<uint8_t>(k * 29)};
            b.insert(b.end(), img.begin(), img.end());
            save("fuzz_image_codec", "image" + std::to_string(k++), b);
        }
}

// ---- serial packets: station address byte, then the line ----
void packet(bytes& b, uint8_t addr, const bytes& payload)
{
    for (uint8_t lead : {0x00, 0x00, 0x00, 0x00, 0x03}) b.push_back(lead);
    b.push_back(addr);
    b.push_back(static_cast<uint8_t>(payload.size()));
    // The sum covers address, length and payload but not the five lead bytes. The length is a
    // single byte, so a payload may have at most 255 bytes.
    unsigned sum = addr + payload.size();
    for (uint8_t p : payload) {
        b.push_back(p);
        sum += p;
    }
    // The negated sum makes everything from the address on add up to 0 modulo 256: address 0x35,
    // length 4 and payload 1, 2, 3, 4 sum to 0x43, so the checksum is 0xBD.
    b.push_back(static_cast<uint8_t>(-sum));
}

void packet_seeds()
{
    bytes a = {0x30};
    packet(a, 0x35, {1, 2, 3, 4});
    packet(a, 0x31, {});
    save("fuzz_serial_packet", "two_packets", a);
    bytes big = {0x70};
    // The longest payload the length byte can express, with values 0 to 254.
    bytes payload(255);
    for (size_t i = 0; i < payload.size(); i++) payload[i] = static_cast<uint8_t>(i);
    packet(big, 0x7F, payload);
    save("fuzz_serial_packet", "longest", big);
    bytes bad = {0x10};
    packet(bad, 0x20, {9, 9});  // another station
    packet(bad, 0x1A, {7});
    // The last byte is the checksum of the second packet; flipping one bit spoils that packet
    // alone.
    bad[bad.size() - 1] ^= 1;  // wrong checksum
    save("fuzz_serial_packet", "foreign_and_corrupt", bad);
}

// ---- text entry: [field] [flags] [digits] [decimals] then [op] [arg] steps ----
void entry_seed(const std::string& name, uint8_t field, uint8_t flags, uint8_t digits, uint8_t decimals,
                const bytes& steps)
{
    // Same order as the target reads them. It reduces the field modulo 10, the digits modulo 72
    // and the decimals modulo 10, so the values used here arrive unchanged.
    bytes b = {field, flags, digits, decimals};
    b.insert(b.end(), steps.begin(), steps.end());
    save("fuzz_text_entry", name, b);
}
// Key steps (op 0) for each character of a text, then Ent (7) or another last code.
bytes keys(const std::string& s, uint8_t last = 7)
{
    // Each character costs one two-byte step, and the target runs at most 96 steps, so a text of
    // up to 95 characters still reaches its last key.
    bytes b;
    for (char c : s) {
        b.push_back(0);
        b.push_back(static_cast<uint8_t>(c));
    }
    b.push_back(0);
    b.push_back(last);
    return b;
}

void entry_seeds()
{
    // One field of every kind (byte, word, dword, real, text, label, aux1..aux4), typed and confirmed.
    const char* typed[] = {"127",    "3.14", "99999999999", "-1.25",      "meas 1",
                           "secret", "300",  "70000",       "5000000000", "1.26"};
    // Several texts do not fit: 99999999999 is longer than the 9 digits allowed and also exceeds
    // 32 bits.
    for (uint8_t f = 0; f < 10; ++f) {
        entry_seed("kind" + std::to_string(f), f, 0, 9, static_cast<uint8_t>(f % 3), keys(typed[f]));
        entry_seed("kind" + std::to_string(f) + "_keyboard_mode", f, 1, 9, 2, keys(typed[f], 13));
    }
    // An octal escape ends after three digits, so the text is '1', '2', 6, 6, 8 and '5', followed
    // by code 27.
    entry_seed("backspace_and_escape", 3, 0, 7, 2, keys("12\6\6\0105", 27));
    // 71 is the largest digit limit the target can take.
    entry_seed("longest_text", 4, 2, 71, 0, keys(std::string(70, 'w')));
    entry_seed("no_places", 1, 0, 0, 9, keys("123456789"));
    entry_seed("signs_and_points", 3, 0, 9, 9, keys("--1..2.-3"));
    bytes places;  // the keyboard's keys by their place, then a look-up by pixel and a touch
    for (uint8_t i = 0; i < 20; ++i) {
        places.push_back(5);
        places.push_back(i);
    }
    // Argument 120 of op 6 is looked up at x = 480, y = 4440 % 600 = 240; argument 90 of op 7
    // touches x = 360, y = 300 + 10 * 7 = 370. That touch needs flag bit 2, hence the 4 below.
    places.insert(places.end(), {6, 120, 6, 200, 7, 90, 5, 15});
    entry_seed("keyboard_places", 4, 4, 40, 0, places);
    entry_seed("shift_layout", 4, 2, 40, 0, {5, 47, 0, 'a', 5, 47, 0, 'B', 0, 7});
}

// ---- browser: [flags] [scale] [type] records [kind] [len] [name] ... 0x80, touches [x] [y] [held] ----
bytes tree_record(uint8_t kind, const std::string& name)
{
    // The length is one byte, so a name may have at most 255 characters; the longest seed name has
    // exactly that many.
    bytes b = {kind, static_cast<uint8_t>(name.size())};
    b.insert(b.end(), name.begin(), name.end());
    return b;
}

void browser_seed(const std::string& name, uint8_t flags, uint8_t scale, uint8_t type,
                  const std::vector<std::pair<uint8_t, std::string>>& entries, const bytes& touches)
{
    bytes b = {flags, scale, type};
    for (const auto& [kind, n] : entries) {
        bytes r = tree_record(kind, n);
        b.insert(b.end(), r.begin(), r.end());
    }
    // Stands where the next kind byte would be and ends the list, so no entry may use 0x80 as its
    // kind.
    b.push_back(0x80);
    b.insert(b.end(), touches.begin(), touches.end());
    save("fuzz_browser_listing", name, b);
}

void browser_seeds()
{
    // The main page's dialog: "*.cal", scale 0.6; a list cell, a double touch, the arrows.
    const bytes list_touches = {70, 80, 1, 70, 80, 1, 200, 95, 2, 200, 180, 2, 128, 128, 1};
    std::vector<std::pair<uint8_t, std::string>> cal = {{0, "vna.cal"}, {0, "meas.cal"},  {0, "a.cal.bak"},
                                                        {1, "data"},    {2, "inner.cal"}, {0, "notes.txt"}};
    browser_seed("calibrations", 0, 30, 0, cal, list_touches);
    std::vector<std::pair<uint8_t, std::string>> many;  // 36 entries: more than a screen in five columns
    // Numbers from 10 to 45 keep all names equally long.
    for (int i = 0; i < 36; ++i) many.push_back({0, "n" + std::to_string(10 + i) + ".cal"});
    browser_seed("thirty_six_entries", 0, 30, 0, many, {200, 180, 2, 200, 100, 2, 200, 170, 3});
    browser_seed("thirty_five_one_column", 2 | 4, 30, 1, many, {200, 180, 2});
    // Names of 70, 79, 84 and 255 characters, then "[DIR]" in several places, printf conversions,
    // control characters, invalid UTF-8, leading and trailing blanks, port-like names and a
    // leading hyphen. The order matters at the end, where nested entries follow "deep".
    std::vector<std::pair<uint8_t, std::string>> hostile = {{1, std::string(70, 'd')},
                                                            {0, std::string(79, 'f')},
                                                            {0, std::string(80, 'g') + ".cal"},
                                                            {0, std::string(255, 'h')},
                                                            {1, "@at"},
                                                            {0, "f [DIR]"},
                                                            {0, "mid [DIR] dle.cal"},
                                                            {1, "dir [DIR]"},
                                                            {0, "%s%n%x.cal"},
                                                            {0, "new\nline.cal"},
                                                            {0, " lead.cal"},
                                                            {0, "trail .cal"},
                                                            {0, "\x1b[2J.cal"},
                                                            {0, "\xff\xfe.cal"},
                                                            {0, "back\\slash.cal"},
                                                            {0, "C:.cal"},
                                                            {1, "UDP:1234"},
                                                            {0, "TCP-PORT:80.cal"},
                                                            {0, ".hidden.cal"},
                                                            {0, "-rf.cal"},
                                                            {1, "deep"},
                                                            {2, "deeper"},
                                                            {4, "deepest"},
                                                            {6, "bottom.cal"}};
    browser_seed("hostile_names", 0, 30, 0, hostile, list_touches);
    browser_seed("hostile_names_all_types", 4 | 16, 60, 1, hostile, {128, 128, 2, 40, 30, 1, 250, 10, 1});
    browser_seed("full_screen", 1, 70, 0, cal, {5, 5, 1, 250, 5, 1, 60, 60, 1, 60, 60, 1});
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUTDIR\n");
        return 2;
    }
    // Must come before the seed functions, which all save below it. Their own order is free, as
    // they share no other state. Only OUTDIR itself is created, so its parent has to exist.
    out_dir = argv[1];
    cal_seeds();
    record_seeds();
    name_seeds();
    bmp_seeds();
    ttf_seeds();
    text_seeds();
    image_seeds();
    packet_seeds();
    entry_seeds();
    browser_seeds();
    return 0;
}
