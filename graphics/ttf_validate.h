// ttf_validate.h — checks a TrueType file before stb_truetype reads it.
//
// stb_truetype trusts every count and offset in a font. These checks look at each structure it
// will read, so that a damaged or hostile file is refused (or one glyph skipped) instead of
// being read past its end:
//
//   ttf_layout layout;
//   int offset;
//   if (!ttf_validate_font(data, size, &offset, &layout)) refuse();       // once, at load time
//   stbtt_InitFont(&info, data, offset);
//   int over;                                                             // per glyph
//   if (ttf_validate_glyph(data, layout, glyph, &over)) stbtt_MakeGlyphBitmap...(glyph);
//
// Load time covers the table directory, head/hhea/maxp/hmtx, the cmap subtable stb_truetype
// picks (with its segment arrays), loca against glyf and the glyph count, and the kern and GPOS
// structures its kerning lookups walk. Outline fonts without glyf (CFF) are refused.
// Glyph time covers the outline: header, contour end points, flag/x/y arrays inside the glyph,
// and composite components (in range, no cycles, bounded depth and size, no point matching,
// coordinates that stay 16-bit after their transforms), a glyph box of sane size against the
// line height (text is scaled by it, so a huge box costs millions of pixels per glyph), and
// how far points reach above the glyph's box, which the rasteriser cannot take when the
// bitmap's top row is the baseline.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int TTF_COMPOSITE_DEPTH_MAX = 8;       // nesting of composite glyphs
constexpr int TTF_COMPOSITE_PARTS_MAX = 256;     // glyphs visited for one composite
constexpr long TTF_GLYPH_POINTS_MAX = 1L << 18;  // outline points summed over those glyphs
constexpr long TTF_GLYPH_BOX_LINES = 16;         // a glyph box wider or taller than this many
                                                 // line heights (ascender - descender) is damaged

// Where the glyph outlines are, for the per-glyph check.
struct ttf_layout {
    size_t glyf = 0, glyf_len = 0;  // absolute offset and length of glyf
    size_t loca = 0;                // absolute offset of loca
    bool loca_long = false;         // 32-bit offsets (else 16-bit halves)
    unsigned num_glyphs = 0;
    long line = 0;  // ascender - descender from hhea
};

// True when every table stb_truetype reads lies inside the file and is consistent; stores the
// offset of the first font of the file and the outline layout.
bool ttf_validate_font(const unsigned char* data, size_t size, int* font_offset, ttf_layout* layout);

// True when stb_truetype can read the outline of `glyph` safely (an empty or out-of-range glyph
// is safe: it has no outline). Only valid for data that passed ttf_validate_font. *overhang
// (when given) is how far, in font units, the outline's points reach above the glyph's own box.
bool ttf_validate_glyph(const unsigned char* data, const ttf_layout& layout, int glyph, int* overhang = nullptr);
