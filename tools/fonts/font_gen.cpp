// font_gen — rasterises the built-in bitmap fonts from the DejaVu TrueType fonts.
//
//   font_gen DEJAVU_DIR OUTDIR
//
// Writes into OUTDIR: fixed_fonts.cpp, proportional_fonts.cpp, one custom_<name>.cpp per custom
// font and font_catalogue.cpp, each defining the arrays that graphics/bitmap_fonts.h declares.
// Build-time tool: plain std containers are fine here.
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "graphics/bitmap_fonts.h"

namespace {

using bytes = std::vector<unsigned char>;

struct ttf {
    bytes data;
    stbtt_fontinfo info{};
    float ascent = 0, descent = 0;  // in em units (descent negative)
};

std::string g_dir;

const ttf& load(const char* file)
{
    static std::map<std::string, ttf> fonts;
    auto it = fonts.find(file);
    if (it != fonts.end()) return it->second;
    std::string path = g_dir + "/" + file;
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) {
        std::fprintf(stderr, "font_gen: cannot open %s\n", path.c_str());
        std::exit(1);
    }
    ttf t;
    std::fseek(fp, 0, SEEK_END);
    long n = std::ftell(fp);
    std::fseek(fp, 0, SEEK_SET);
    t.data.resize(n > 0 ? n : 0);
    if (n <= 0 || std::fread(t.data.data(), 1, n, fp) != static_cast<size_t>(n)) {
        std::fprintf(stderr, "font_gen: cannot read %s\n", path.c_str());
        std::exit(1);
    }
    std::fclose(fp);
    ttf& r = fonts[file] = std::move(t);
    if (!stbtt_InitFont(&r.info, r.data.data(), stbtt_GetFontOffsetForIndex(r.data.data(), 0))) {
        std::fprintf(stderr, "font_gen: %s is not a font\n", path.c_str());
        std::exit(1);
    }
    int a, d, g;
    stbtt_GetFontVMetrics(&r.info, &a, &d, &g);
    float upem = 1.0f / stbtt_ScaleForMappingEmToPixels(&r.info, 1.0f);
    r.ascent = a / upem;
    r.descent = d / upem;
    return r;
}

// A rendering request: em size in pixels, horizontal stretch, cell and baseline.
struct raster {
    const ttf* font;
    float em;       // pixels per em vertically
    float stretch;  // horizontal scale relative to vertical
};

float advance_px(const raster& r, int cp)
{
    int adv, lsb;
    stbtt_GetCodepointHMetrics(&r.font->info, cp, &adv, &lsb);
    return adv * stbtt_ScaleForMappingEmToPixels(&r.font->info, r.em) * r.stretch;
}

bool has_glyph(const ttf& f, int cp)
{
    return stbtt_FindGlyphIndex(&f.info, cp) != 0;
}

// Coverage (0–255) of the glyph of cp in a w × h cell: pen origin at column ox (fractional),
// baseline below row `base` − 1. Ink outside the cell is dropped.
bytes render(const raster& r, int cp, int w, int h, float ox, int base)
{
    bytes cell(static_cast<size_t>(w) * h, 0);
    float sy = stbtt_ScaleForMappingEmToPixels(&r.font->info, r.em);
    float sx = sy * r.stretch;
    int whole = static_cast<int>(std::floor(ox));
    float frac = ox - whole;
    int x0, y0, x1, y1;
    stbtt_GetCodepointBitmapBoxSubpixel(&r.font->info, cp, sx, sy, frac, 0, &x0, &y0, &x1, &y1);
    int gw = x1 - x0, gh = y1 - y0;
    if (gw <= 0 || gh <= 0) return cell;
    bytes g(static_cast<size_t>(gw) * gh, 0);
    stbtt_MakeCodepointBitmapSubpixel(&r.font->info, g.data(), gw, gh, gw, sx, sy, frac, 0, cp);
    for (int j = 0; j < gh; ++j)
        for (int i = 0; i < gw; ++i) {
            int x = whole + x0 + i, y = base + y0 + j;
            if (x >= 0 && x < w && y >= 0 && y < h) cell[x + y * w] = g[i + j * gw];
        }
    return cell;
}

// Greyness of a coverage cell: small when most pixels are fully on or off.
long blur(const bytes& c)
{
    long s = 0;
    for (unsigned char v : c) s += v < 128 ? v : 255 - v;
    return s;
}

// Renders with the horizontal sub-pixel shift (within ±3/8 pixel) that gives the crispest
// cell: without hinting, this keeps vertical stems on whole pixels.
bytes render_crisp(const raster& r, int cp, int w, int h, float ox, int base)
{
    bytes best;
    long best_blur = -1;
    for (float d : {0.0f, -0.125f, 0.125f, -0.25f, 0.25f, -0.375f, 0.375f}) {
        bytes c = render(r, cp, w, h, ox + d, base);
        long b = blur(c);
        if (best_blur < 0 || b < best_blur) {
            best_blur = b;
            best = std::move(c);
        }
    }
    return best;
}

// Packs coverage into bits, least significant bit first, continuously (no row padding).
// A faint glyph (thin strokes between pixel rows) is thresholded against its own darkest
// pixel, so no glyph vanishes.
void pack_bits(bytes& out, const bytes& cov, int threshold)
{
    int darkest = 0;
    for (unsigned char v : cov) darkest = std::max<int>(darkest, v);
    threshold = std::max(1, std::min(threshold, darkest * 3 / 4));
    unsigned bit = 0, acc = 0;
    for (unsigned char v : cov) {
        if (v >= threshold) acc |= 1u << bit;
        if (++bit == 8) {
            out.push_back(static_cast<unsigned char>(acc));
            bit = acc = 0;
        }
    }
    if (bit) out.push_back(static_cast<unsigned char>(acc));
}

// Fixed font of size s: s rows of s/8 bytes per glyph, bit 0 of the first byte leftmost.
bytes make_fixed(const char* file, int s)
{
    const ttf& f = load(file);
    // The glyphs fill the square cell: the em is chosen so capitals are about 3/4 of the cell,
    // and the monospaced glyphs are widened so their advance is nearly the whole cell.
    float em = s == 8 ? 9.0f : s * 1.02f;
    int base = s == 8 ? 7 : static_cast<int>(std::lround(s * 0.8));
    raster r{&f, em, 1.0f};
    // Widen: a monospaced source so its advance is nearly the whole cell; a proportional one by
    // the narrower of two fits, 'n' to 0.7 of the cell or 'M' to nearly all of it.
    float by_m = (s == 8 ? 7.6f : s * 0.86f) / advance_px(r, 'M');
    bool mono = std::lround(advance_px(r, 'i')) == std::lround(advance_px(r, 'M'));
    r.stretch = mono ? by_m : std::min(s * 0.7f / advance_px(r, 'n'), by_m);
    bytes out;
    for (int c = FONT_FIRST_CHAR; c <= FIXED_LAST_CHAR; ++c) {
        float a = advance_px(r, c);
        // A glyph wholly below the baseline ('_') is lifted so its bottom is the last row.
        int x0, y0, x1, y1;
        stbtt_GetCodepointBitmapBox(&f.info, c, 1.0f, 1.0f, &x0, &y0, &x1, &y1);
        const float sy = stbtt_ScaleForMappingEmToPixels(&f.info, em);
        int lift = 0;
        if (y0 >= 0 && y1 > y0) lift = std::max(0, base + static_cast<int>(std::ceil(y1 * sy)) - s);
        raster rc = r;
        int gbase = base - lift;
        // The 8-pixel cell leaves one row below the baseline, which would cut descenders ('g'
        // would read as 'q'): such a glyph is squeezed vertically, its top kept, to end on the
        // last row.
        const float top = base + y0 * sy, bottom = base + y1 * sy;
        if (s == 8 && y0 < 0 && bottom > s + 0.25f) {
            const float k = (s - top) / (bottom - top);
            rc.em = em * k;
            rc.stretch = r.stretch / k;
            gbase = static_cast<int>(std::lround(top - y0 * sy * k));
        }
        bytes cov = render_crisp(rc, c, s, s, (s - a) / 2.0f, gbase);
        // Rows of s/8 bytes are whole bytes already, so continuous packing keeps the layout.
        pack_bits(out, cov, s == 8 ? 96 : 112);
    }
    out.insert(out.end(), FIXED_TAIL, 0);
    return out;
}

// Proportional font: header, widths, 16-bit offsets, 1-bit glyph bitmaps on byte boundaries.
bytes make_proportional(const char* file, int b0, int width, int b2, int height, bool mono)
{
    const ttf& f = load(file);
    raster r{&f, static_cast<float>(b0), 1.0f};
    int base = height - static_cast<int>(std::lround(-f.descent * b0));
    bytes out(PROP_BITMAPS, 0);
    out[0] = static_cast<unsigned char>(b0);
    out[1] = static_cast<unsigned char>(width);
    out[2] = static_cast<unsigned char>(b2);
    out[3] = static_cast<unsigned char>(height);
    for (int c = FONT_FIRST_CHAR; c < FONT_FIRST_CHAR + PROP_GLYPHS; ++c) {
        int k = c - FONT_FIRST_CHAR;
        bool ink = c != 127 && has_glyph(f, c);
        float a = advance_px(r, c);
        int w = !ink ? 0 : mono ? width : std::max(1, static_cast<int>(std::lround(a)));
        float ox = mono ? (width - a) / 2.0f : 0.0f;
        size_t off = out.size();
        out[PROP_WIDTHS + k] = static_cast<unsigned char>(w);
        out[PROP_OFFSETS + 2 * k] = static_cast<unsigned char>(off & 0xFF);
        out[PROP_OFFSETS + 2 * k + 1] = static_cast<unsigned char>(off >> 8);
        if (w > 0) pack_bits(out, render_crisp(r, c, w, height, ox, base), height < 20 ? 104 : 116);
    }
    if (out.size() > 0xFFFF) {
        std::fprintf(stderr, "font_gen: proportional font too big\n");
        std::exit(1);
    }
    return out;
}

// The code points that carry glyphs in the custom fonts.
bool custom_range(int cp)
{
    return (cp >= 32 && cp <= 126) || (cp >= 160 && cp <= 767) || (cp >= 880 && cp <= 2047);
}

// Custom 4-bit font: header, 2016 table entries, shared 4-bit bitmaps.
bytes make_custom(const char* file, int points, int width, int height)
{
    const ttf& f = load(file);
    float em = points * 4.0f / 3.0f;  // points at 96 dots per inch
    raster r{&f, em, 1.0f};
    int base = static_cast<int>(std::lround(height * 0.79));
    bytes out(CUSTOM_TABLE + 4 * CUSTOM_ENTRIES, 0);
    out[0] = static_cast<unsigned char>(points);
    out[1] = static_cast<unsigned char>(width);
    out[2] = static_cast<unsigned char>(std::lround(em));
    out[3] = static_cast<unsigned char>(height);
    out[4] = CUSTOM_DEPTH4 & 0xFF;
    out[5] = CUSTOM_DEPTH4 >> 8;
    out[6] = 0;
    out[7] = 1;                      // extended glyphs: the table covers 32–2047
    std::map<bytes, size_t> shared;  // identical bitmaps are stored once
    for (int cp = FONT_FIRST_CHAR; cp <= CUSTOM_LAST_CODE; ++cp) {
        uint32_t entry = 0;
        if (custom_range(cp) && has_glyph(f, cp)) {
            int w = static_cast<int>(std::lround(advance_px(r, cp)));
            if (w > 0 && w < 256) {
                bytes cov = render_crisp(r, cp, w, height, 0.0f, base);
                bytes nib;
                unsigned half = 0, acc = 0;
                for (unsigned char v : cov) {
                    unsigned q = (v * 15u + 127u) / 255u;
                    acc |= q << (4 * half);
                    if (++half == 2) {
                        nib.push_back(static_cast<unsigned char>(acc));
                        half = acc = 0;
                    }
                }
                if (half) nib.push_back(static_cast<unsigned char>(acc));
                auto it = shared.find(nib);
                size_t off;
                if (it != shared.end())
                    off = it->second;
                else {
                    off = out.size();
                    out.insert(out.end(), nib.begin(), nib.end());
                    shared.emplace(std::move(nib), off);
                }
                if (off > 0xFFFFFF) {
                    std::fprintf(stderr, "font_gen: custom font too big\n");
                    std::exit(1);
                }
                entry = static_cast<uint32_t>(off) | static_cast<uint32_t>(w) << 24;
            }
        }
        size_t e = CUSTOM_TABLE + 4 * static_cast<size_t>(cp - FONT_FIRST_CHAR);
        for (int b = 0; b < 4; ++b) out[e + b] = static_cast<unsigned char>(entry >> (8 * b));
    }
    return out;
}

// Writes one array as a string literal (fast to compile): printable bytes as themselves, the
// rest as three-digit octal escapes, which never swallow a following digit.
void emit(FILE* fp, const char* name, const bytes& b, const char* source)
{
    std::fprintf(fp, "\n// %s, %zu bytes, from %s.\nextern const unsigned int %s_size = %zu;\n", name, b.size(), source,
                 name, b.size());
    std::fprintf(fp, "extern const unsigned char %s[] =\n\"", name);
    int col = 0;
    for (unsigned char v : b) {
        if (v >= 0x20 && v < 0x7F && v != '"' && v != '\\' && v != '?') {
            std::fputc(v, fp);
            ++col;
        } else {
            std::fprintf(fp, "\\%03o", v);
            col += 4;
        }
        if (col >= 96) {
            std::fputs("\"\n\"", fp);
            col = 0;
        }
    }
    std::fputs("\";\n", fp);
}

FILE* open_out(const std::string& dir, const char* file)
{
    std::string path = dir + "/" + file;
    FILE* fp = std::fopen(path.c_str(), "w");
    if (!fp) {
        std::fprintf(stderr, "font_gen: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fputs(
        "// Generated at build time by tools/fonts/font_gen; do not edit.\n"
        "#include \"graphics/bitmap_fonts.h\"\n",
        fp);
    return fp;
}

void close_out(FILE* fp)
{
    if (std::fclose(fp) != 0) {
        std::fprintf(stderr, "font_gen: write failed\n");
        std::exit(1);
    }
}

// Source fonts of the two fixed families: a bold sans and a serif. At 8 pixels serifs merge
// into bars ('h' reads as 'b'), so the second family is the light monospaced sans there.
const char* fixed_source(const char* name, int size)
{
    bool serif = std::strncmp(name, "v_tim", 5) == 0;
    if (serif) return size == 8 ? "DejaVuSansMono.ttf" : "DejaVuSerif-Bold.ttf";
    return size == 8 ? "DejaVuSansMono-Bold.ttf" : "DejaVuSansMono.ttf";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: font_gen DEJAVU_DIR OUTDIR\n");
        return 2;
    }
    g_dir = argv[1];
    std::string out = argv[2];

    FILE* fp = open_out(out, "fixed_fonts.cpp");
#define FIXED(name, size) emit(fp, #name, make_fixed(fixed_source(#name, size), size), fixed_source(#name, size));
    QUESMAR_FIXED_FONTS(FIXED)
#undef FIXED
    close_out(fp);

    fp = open_out(out, "proportional_fonts.cpp");
#define PROP(name, b0, w, b2, h)                                                        \
    {                                                                                   \
        bool mono = std::strstr(#name, "Courier") != nullptr;                           \
        const char* src = mono ? "DejaVuSansMono-Bold.ttf" : "DejaVuSansCondensed.ttf"; \
        emit(fp, #name, make_proportional(src, b0, w, b2, h, mono), src);               \
    }
    QUESMAR_PROPORTIONAL_FONTS(PROP)
#undef PROP
    close_out(fp);

#define CUSTOM(name, pt, w, h, bold)                                       \
    {                                                                      \
        const char* src = bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf"; \
        FILE* cf = open_out(out, "custom_" #name ".cpp");                  \
        emit(cf, #name, make_custom(src, pt, w, h), src);                  \
        close_out(cf);                                                     \
    }
    QUESMAR_CUSTOM_FONTS(CUSTOM)
#undef CUSTOM

    fp = open_out(out, "font_catalogue.cpp");
    std::fputs("\nconst builtin_font builtin_fonts[] = {\n", fp);
    int number = 0;
#define ROW_FIXED(name, size) \
    std::fprintf(fp, "    {\"%s\", %s, %s_size, FONT_KIND_FIXED, %d},\n", #name, #name, #name, number++);
#define ROW_PROP(name, ...) \
    std::fprintf(fp, "    {\"%s\", %s, %s_size, FONT_KIND_PROPORTIONAL, %d},\n", #name, #name, #name, 1 + number++);
#define ROW_CUSTOM(name, ...) \
    std::fprintf(fp, "    {\"%s\", %s, %s_size, FONT_KIND_CUSTOM, %d},\n", #name, #name, #name, FONT_CUSTOM);
    QUESMAR_FIXED_FONTS(ROW_FIXED)
    QUESMAR_PROPORTIONAL_FONTS(ROW_PROP)
    QUESMAR_CUSTOM_FONTS(ROW_CUSTOM)
#undef ROW_FIXED
#undef ROW_PROP
#undef ROW_CUSTOM
    std::fputs("};\nconst int builtin_font_count = sizeof builtin_fonts / sizeof builtin_fonts[0];\n", fp);
    close_out(fp);
    return 0;
}
