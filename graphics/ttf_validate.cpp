// Checks of a TrueType file against what stb_truetype reads from it. Every structure is checked
// the way stb_truetype walks it (which subtable it picks, which counts it trusts), so a font
// that passes cannot make it read outside the file.
#include "graphics/ttf_validate.h"
#include "runtime/byte_order.h"

#include <cmath>
#include <cstring>

namespace {

// One table: absolute offset and length, both inside the file once the directory is checked.
struct table {
    size_t off = 0, len = 0;
    // `n` bytes at table-relative `at` lie inside the table.
    bool has(size_t at, size_t n) const { return at <= len && n <= len - at; }
};

// The first directory record with this tag, as stb_truetype finds it; offset 0 counts as absent
// there too.
bool find_table(const unsigned char* d, size_t font, const char* tag, table* t)
{
    const size_t n = get_be16(d + font + 4);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* rec = d + font + 12 + 16 * i;
        if (std::memcmp(rec, tag, 4) == 0) {
            t->off = get_be32(rec + 8);
            t->len = get_be32(rec + 12);
            return t->off != 0;
        }
    }
    return false;
}

// The cmap subtable stb_truetype uses for look-ups: the last Unicode record (platform 0, or
// platform 3 with encoding 1 or 10).
bool chosen_cmap(const unsigned char* d, const table& cmap, size_t* sub)
{
    const size_t records = get_be16(d + cmap.off + 2);
    bool found = false;
    for (size_t i = 0; i < records; ++i) {
        const unsigned char* rec = d + cmap.off + 4 + 8 * i;
        const uint32_t platform = get_be16(rec), encoding = get_be16(rec + 2);
        if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) {
            *sub = get_be32(rec + 4);
            found = true;
        }
    }
    return found;
}

// Segment mapping (format 4): stb_truetype's binary search starts from the file's own
// searchRange, entrySelector and rangeShift, so the farthest segment they can reach must exist;
// every segment that indexes the glyph array must stay inside the subtable.
bool cmap_format4_ok(const unsigned char* s, size_t avail)
{
    if (avail < 14) return false;
    const size_t segs = get_be16(s + 6) >> 1;
    if (segs == 0 || 16 + 8 * segs > avail) return false;
    size_t range = get_be16(s + 8) >> 1;
    const size_t selector = get_be16(s + 10);
    size_t farthest = get_be16(s + 12) >> 1;  // segment index after the rangeShift step
    for (size_t k = 0; k < selector && range; ++k) {
        range >>= 1;
        farthest += range;
    }
    if (farthest >= segs) return false;
    const size_t ends = 14, starts = 16 + 2 * segs, offsets = 16 + 6 * segs;
    for (size_t i = 0; i < segs; ++i) {
        const size_t start = get_be16(s + starts + 2 * i), end = get_be16(s + ends + 2 * i);
        const size_t ro = get_be16(s + offsets + 2 * i);
        if (ro == 0 || start > end) continue;
        if (offsets + 2 * i + ro + 2 * (end - start) + 2 > avail) return false;
    }
    return true;
}

bool cmap_ok(const unsigned char* d, const table& cmap)
{
    if (!cmap.has(0, 4)) return false;
    const size_t records = get_be16(d + cmap.off + 2);
    if (!cmap.has(4, 8 * records)) return false;
    for (size_t i = 0; i < records; ++i) {
        const size_t sub = get_be32(d + cmap.off + 4 + 8 * i + 4);
        if (!cmap.has(sub, 4)) return false;                  // format and length must be readable
        const bool wide = get_be16(d + cmap.off + sub) >= 8;  // formats 8 and up: 32-bit length at +4
        if (wide && !cmap.has(sub, 8)) return false;
        const size_t sub_len = wide ? get_be32(d + cmap.off + sub + 4) : get_be16(d + cmap.off + sub + 2);
        if (!cmap.has(sub, sub_len)) return false;
    }
    size_t sub;
    if (!chosen_cmap(d, cmap, &sub)) return false;
    // The whole rest of the table: a format 4 length field wraps for very large subtables.
    const unsigned char* s = d + cmap.off + sub;
    const size_t avail = cmap.len - sub;
    switch (get_be16(s)) {
        case 0: {
            const size_t bytes = get_be16(s + 2);
            return bytes <= 6 || bytes <= avail;
        }
        case 4:
            return cmap_format4_ok(s, avail);
        case 6:
            return avail >= 10 && 10 + 2 * static_cast<size_t>(get_be16(s + 8)) <= avail;
        case 12:
        case 13:
            return avail >= 16 && (avail - 16) / 12 >= get_be32(s + 12);
        default:
            return false;  // stb_truetype has no look-up for these
    }
}

// kern: the first subtable when it is horizontal format 0, its pairs searched by count.
bool kern_ok(const unsigned char* d, const table& kern)
{
    const unsigned char* k = d + kern.off;
    if (!kern.has(0, 4)) return false;
    if (get_be16(k + 2) < 1) return true;
    if (!kern.has(0, 10)) return false;
    if (get_be16(k + 8) != 1) return true;
    return kern.has(0, 12) && kern.has(18, 6 * static_cast<size_t>(get_be16(k + 10)));
}

// Coverage table at table-relative `at`: the largest coverage index a glyph below `glyphs` can
// get (-1 when none), or -2 when the table does not fit.
long coverage_max(const unsigned char* g, const table& gpos, size_t at, unsigned glyphs)
{
    if (!gpos.has(at, 4)) return -2;
    const unsigned char* c = g + at;
    const size_t n = get_be16(c + 2);
    switch (get_be16(c)) {
        case 1:
            return gpos.has(at + 4, 2 * n) ? static_cast<long>(n) - 1 : -2;
        case 2: {
            if (!gpos.has(at + 4, 6 * n)) return -2;
            long most = -1;
            for (size_t i = 0; i < n; ++i) {
                const long start = get_be16(c + 4 + 6 * i), end = get_be16(c + 6 + 6 * i),
                           first = get_be16(c + 8 + 6 * i);
                const long last = end < static_cast<long>(glyphs) ? end : static_cast<long>(glyphs) - 1;
                if (start <= last && first + last - start > most) most = first + last - start;
            }
            return most;
        }
        default:
            return -1;
    }
}

bool class_def_ok(const unsigned char* g, const table& gpos, size_t at)
{
    if (!gpos.has(at, 2)) return false;
    const unsigned char* c = g + at;
    switch (get_be16(c)) {
        case 1:
            return gpos.has(at, 6) && gpos.has(at + 6, 2 * static_cast<size_t>(get_be16(c + 4)));
        case 2:
            return gpos.has(at, 4) && gpos.has(at + 4, 6 * static_cast<size_t>(get_be16(c + 2)));
        default:
            return true;
    }
}

// A pair adjustment subtable (lookup type 2) at table-relative `t`.
bool pair_subtable_ok(const unsigned char* g, const table& gpos, size_t t, unsigned glyphs)
{
    if (!gpos.has(t, 4)) return false;
    const long most = coverage_max(g, gpos, t + get_be16(g + t + 2), glyphs);
    if (most == -2) return false;
    if (most < 0) return true;  // no glyph is covered: nothing more is read
    const uint32_t format = get_be16(g + t);
    if (format != 1 && format != 2) return true;
    if (!gpos.has(t, 8)) return false;
    if (get_be16(g + t + 4) != 4 || get_be16(g + t + 6) != 0) return true;
    if (format == 1) {
        if (!gpos.has(t, 10)) return false;
        const size_t sets = get_be16(g + t + 8);
        // A pair set's offset and count are read for every covered glyph, before the count of
        // sets is compared.
        const size_t read = sets > static_cast<size_t>(most) ? sets : static_cast<size_t>(most) + 1;
        if (!gpos.has(t + 10, 2 * read)) return false;
        for (size_t k = 0; k < read; ++k) {
            const size_t set = t + get_be16(g + t + 10 + 2 * k);
            if (!gpos.has(set, 2)) return false;
            if (k < sets && !gpos.has(set + 2, 4 * static_cast<size_t>(get_be16(g + set)))) return false;
        }
        return true;
    }
    if (!gpos.has(t, 16)) return false;
    if (!class_def_ok(g, gpos, t + get_be16(g + t + 8)) || !class_def_ok(g, gpos, t + get_be16(g + t + 10)))
        return false;
    return gpos.has(t + 16, 2 * static_cast<size_t>(get_be16(g + t + 12)) * get_be16(g + t + 14));
}

// GPOS version 1.0: every pair adjustment lookup, each of its subtables.
bool gpos_ok(const unsigned char* d, const table& gpos, unsigned glyphs)
{
    const unsigned char* g = d + gpos.off;
    if (!gpos.has(0, 4)) return false;
    if (get_be16(g) != 1 || get_be16(g + 2) != 0) return true;
    if (!gpos.has(0, 10)) return false;
    const size_t list = get_be16(g + 8);
    if (!gpos.has(list, 2)) return false;
    const size_t lookups = get_be16(g + list);
    if (!gpos.has(list + 2, 2 * lookups)) return false;
    for (size_t i = 0; i < lookups; ++i) {
        const size_t lookup = list + get_be16(g + list + 2 + 2 * i);
        if (!gpos.has(lookup, 6)) return false;
        if (get_be16(g + lookup) != 2) continue;
        const size_t subs = get_be16(g + lookup + 4);
        if (!gpos.has(lookup + 6, 2 * subs)) return false;
        for (size_t s = 0; s < subs; ++s)
            if (!pair_subtable_ok(g, gpos, lookup + get_be16(g + lookup + 6 + 2 * s), glyphs)) return false;
    }
    return true;
}

// Bounds of what an outline produces, in the reader's own 16-bit coordinates: `pts` of the
// points it rasterises, `all` of every vertex field, which also holds the zero control points
// of straight segments (composite transforms move those too).
struct bounds {
    long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    void add(long x, long y)
    {
        if (!any || x < x0) x0 = x;
        if (!any || x > x1) x1 = x;
        if (!any || y < y0) y0 = y;
        if (!any || y > y1) y1 = y;
        any = true;
    }
};
struct box {
    bounds pts, all;
};

// A component transform as the reader applies it, in float: with coefficients of fixed sign
// every step is monotonic, so a box's corners give the extremes of everything inside it.
struct transform {
    float m[6] = {1, 0, 0, 1, 0, 0};
    float sx = 1, sy = 1;
    // The transformed box; false when a coordinate does not fit the reader's 16 bits.
    bool apply(const bounds& in, bounds* out) const
    {
        if (!in.any) return true;
        const float xs[2] = {static_cast<float>(in.x0), static_cast<float>(in.x1)};
        const float ys[2] = {static_cast<float>(in.y0), static_cast<float>(in.y1)};
        for (float x : xs)
            for (float y : ys) {
                const float tx = sx * (m[0] * x + m[2] * y + m[4]);
                const float ty = sy * (m[1] * x + m[3] * y + m[5]);
                if (!(std::fabs(tx) < 32768.0f && std::fabs(ty) < 32768.0f)) return false;
                out->add(static_cast<long>(std::trunc(tx)), static_cast<long>(std::trunc(ty)));
            }
        return true;
    }
};

struct glyph_walk {
    const unsigned char* d;
    const ttf_layout& layout;
    unsigned path[TTF_COMPOSITE_DEPTH_MAX + 1];
    int depth = 0;
    int parts = 0;
    long points = 0;
};

bool outline_ok(glyph_walk& w, unsigned glyph, box* out);

// A simple glyph of `len` bytes at p with `contours` > 0.
bool simple_ok(glyph_walk& w, const unsigned char* p, size_t len, size_t contours, box* out)
{
    size_t at = 10;
    if (2 * contours + 2 > len - at) return false;
    size_t prev = 0;
    for (size_t j = 0; j < contours; ++j) {
        const size_t end = get_be16(p + at + 2 * j);
        if (j > 0 && end <= prev) return false;  // end points must increase
        prev = end;
    }
    const size_t n = prev + 1;
    w.points += static_cast<long>(n);
    if (w.points > TTF_GLYPH_POINTS_MAX) return false;
    // A last contour of a single off-curve point makes the outline reader look past the points.
    const size_t last_start = contours > 1 ? get_be16(p + at + 2 * (contours - 2)) + 1 : 0;
    at += 2 * contours;
    const size_t ins = get_be16(p + at);
    at += 2;
    if (ins > len - at) return false;
    at += ins;
    // Flags, then x and y deltas, read exactly as the outline reader does.
    const size_t flags_at = at;
    size_t xbytes = 0, ybytes = 0;
    unsigned flags = 0, repeat = 0;
    for (size_t i = 0; i < n; ++i) {
        if (repeat == 0) {
            if (at >= len) return false;
            flags = p[at++];
            if (flags & 8) {
                if (at >= len) return false;
                repeat = p[at++];
            }
        } else {
            --repeat;
        }
        xbytes += (flags & 2) ? 1 : (flags & 16) ? 0 : 2;
        ybytes += (flags & 4) ? 1 : (flags & 32) ? 0 : 2;
        if (i == last_start && i == n - 1 && !(flags & 1)) return false;
    }
    if (xbytes + ybytes > len - at) return false;
    // Coordinates, for the bounds composites need.
    size_t xa = at, ya = at + xbytes, fa = flags_at;
    int32_t x = 0, y = 0;
    repeat = 0;
    for (size_t i = 0; i < n; ++i) {
        if (repeat == 0) {
            flags = p[fa++];
            if (flags & 8) repeat = p[fa++];
        } else {
            --repeat;
        }
        if (flags & 2) {
            const int dx = p[xa++];
            x += (flags & 16) ? dx : -dx;
        } else if (!(flags & 16)) {
            x += get_be_s16(p + xa);
            xa += 2;
        }
        if (flags & 4) {
            const int dy = p[ya++];
            y += (flags & 32) ? dy : -dy;
        } else if (!(flags & 32)) {
            y += get_be_s16(p + ya);
            ya += 2;
        }
        out->pts.add(static_cast<int16_t>(x), static_cast<int16_t>(y));
    }
    out->all = out->pts;
    out->all.add(0, 0);
    return true;
}

// A composite glyph: components in range, not on the current path, no point matching, and
// transformed coordinates that still fit 16 bits.
bool composite_ok(glyph_walk& w, const unsigned char* p, size_t len, box* out)
{
    size_t at = 10;
    for (bool more = true; more;) {
        if (len - at < 4) return false;
        const unsigned flags = get_be16(p + at), part = get_be16(p + at + 2);
        at += 4;
        if (!(flags & 2)) return false;  // point matching is not supported
        transform t;
        float* m = t.m;
        const size_t args = (flags & 1) ? 4 : 2;
        if (len - at < args) return false;
        if (flags & 1) {
            m[4] = get_be_s16(p + at);
            m[5] = get_be_s16(p + at + 2);
        } else {
            m[4] = static_cast<int8_t>(p[at]);
            m[5] = static_cast<int8_t>(p[at + 1]);
        }
        at += args;
        const size_t scale = (flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0;
        if (len - at < scale) return false;
        if (flags & 8) {
            m[0] = m[3] = get_be_s16(p + at) / 16384.0f;
        } else if (flags & 0x40) {
            m[0] = get_be_s16(p + at) / 16384.0f;
            m[3] = get_be_s16(p + at + 2) / 16384.0f;
        } else if (flags & 0x80) {
            m[0] = get_be_s16(p + at) / 16384.0f;
            m[1] = get_be_s16(p + at + 2) / 16384.0f;
            m[2] = get_be_s16(p + at + 4) / 16384.0f;
            m[3] = get_be_s16(p + at + 6) / 16384.0f;
        }
        // The reader scales by the row lengths of the matrix as well.
        t.sx = static_cast<float>(std::sqrt(static_cast<double>(m[0] * m[0] + m[1] * m[1])));
        t.sy = static_cast<float>(std::sqrt(static_cast<double>(m[2] * m[2] + m[3] * m[3])));
        at += scale;
        if (part >= w.layout.num_glyphs) return false;
        for (int i = 0; i <= w.depth; ++i)
            if (w.path[i] == part) return false;  // a glyph that contains itself
        if (w.depth >= TTF_COMPOSITE_DEPTH_MAX || ++w.parts > TTF_COMPOSITE_PARTS_MAX) return false;
        box b;
        w.path[++w.depth] = part;
        const bool ok = outline_ok(w, part, &b);
        --w.depth;
        if (!ok) return false;
        if (!t.apply(b.pts, &out->pts) || !t.apply(b.all, &out->all)) return false;
        more = flags & 0x20;
    }
    return true;
}

bool outline_ok(glyph_walk& w, unsigned glyph, box* out)
{
    const ttf_layout& l = w.layout;
    if (glyph >= l.num_glyphs) return true;  // the reader has no outline for it
    const unsigned char* loca = w.d + l.loca;
    const size_t from = l.loca_long ? get_be32(loca + 4 * glyph) : 2 * get_be16(loca + 2 * glyph);
    const size_t to = l.loca_long ? get_be32(loca + 4 * glyph + 4) : 2 * get_be16(loca + 2 * glyph + 2);
    if (from == to) return true;  // empty glyph
    if (from > to || to - from < 10) return false;
    const unsigned char* p = w.d + l.glyf + from;
    const size_t len = to - from;
    const int contours = get_be_s16(p);
    if (contours > 0) return simple_ok(w, p, len, static_cast<size_t>(contours), out);
    if (contours < 0) return composite_ok(w, p, len, out);
    return true;
}

}  // namespace

bool ttf_validate_font(const unsigned char* d, size_t size, int* font_offset, ttf_layout* layout)
{
    if (size < 12 || size > 0x7FFFFFFF) return false;
    size_t font = 0;
    if (std::memcmp(d, "ttcf", 4) == 0) {
        // A collection: the first font, as stbtt_GetFontOffsetForIndex finds it.
        if (size < 16) return false;
        const uint32_t version = get_be32(d + 4);
        if (version != 0x00010000 && version != 0x00020000) return false;
        if (static_cast<int32_t>(get_be32(d + 8)) <= 0) return false;
        font = get_be32(d + 12);
        if (font > size || size - font < 12) return false;
    }
    const unsigned char* tag = d + font;
    if (!(std::memcmp(tag, "\0\1\0\0", 4) == 0 || std::memcmp(tag, "true", 4) == 0 ||
          std::memcmp(tag, "OTTO", 4) == 0 || std::memcmp(tag, "typ1", 4) == 0 || std::memcmp(tag, "1\0\0\0", 4) == 0))
        return false;
    const size_t tables = get_be16(d + font + 4);
    if ((size - font - 12) / 16 < tables) return false;
    for (size_t i = 0; i < tables; ++i) {
        const unsigned char* rec = d + font + 12 + 16 * i;
        const uint64_t off = get_be32(rec + 8), len = get_be32(rec + 12);
        if (off > size || len > size - off) return false;
    }
    table head, hhea, maxp, cmap, hmtx, loca, glyf, kern, gpos;
    if (!find_table(d, font, "head", &head) || !head.has(0, 54)) return false;
    if (!find_table(d, font, "hhea", &hhea) || !hhea.has(0, 36)) return false;
    if (!find_table(d, font, "maxp", &maxp) || !maxp.has(0, 6)) return false;
    if (!find_table(d, font, "cmap", &cmap)) return false;
    if (!find_table(d, font, "hmtx", &hmtx)) return false;
    // Without glyf stb_truetype reads CFF outlines, which nothing here checks.
    if (!find_table(d, font, "glyf", &glyf) || !find_table(d, font, "loca", &loca)) return false;
    const unsigned glyphs = get_be16(d + maxp.off + 4);
    const size_t long_metrics = get_be16(d + hhea.off + 34);
    if (long_metrics == 0) return false;
    if (hmtx.len < 4 * long_metrics + 2 * (glyphs > long_metrics ? glyphs - long_metrics : 0)) return false;
    if (!cmap_ok(d, cmap)) return false;
    const uint32_t loc_format = get_be16(d + head.off + 50);
    if (loc_format > 1) return false;
    const size_t per = loc_format ? 4 : 2;
    if (loca.len / per < static_cast<size_t>(glyphs) + 1) return false;
    for (size_t g = 0; g <= glyphs; ++g) {
        const size_t at = per == 4 ? get_be32(d + loca.off + 4 * g) : 2 * get_be16(d + loca.off + 2 * g);
        if (at > glyf.len) return false;
    }
    if (find_table(d, font, "kern", &kern) && !kern_ok(d, kern)) return false;
    if (find_table(d, font, "GPOS", &gpos) && !gpos_ok(d, gpos, glyphs)) return false;
    layout->glyf = glyf.off;
    layout->glyf_len = glyf.len;
    layout->loca = loca.off;
    layout->loca_long = per == 4;
    layout->num_glyphs = glyphs;
    layout->line = static_cast<long>(get_be_s16(d + hhea.off + 4)) - get_be_s16(d + hhea.off + 6);
    *font_offset = static_cast<int>(font);
    return true;
}

bool ttf_validate_glyph(const unsigned char* data, const ttf_layout& layout, int glyph, int* overhang)
{
    if (overhang) *overhang = 0;
    if (glyph < 0) return false;
    glyph_walk w{data, layout, {}, 0, 0, 0};
    w.path[0] = static_cast<unsigned>(glyph);
    box b;
    if (!outline_ok(w, static_cast<unsigned>(glyph), &b)) return false;
    if (static_cast<unsigned>(glyph) >= layout.num_glyphs) return true;
    const unsigned char* loca = data + layout.loca;
    const size_t g = static_cast<size_t>(glyph);
    const size_t from = layout.loca_long ? get_be32(loca + 4 * g) : 2 * get_be16(loca + 2 * g);
    const size_t to = layout.loca_long ? get_be32(loca + 4 * g + 4) : 2 * get_be16(loca + 2 * g + 2);
    if (from == to) return true;  // no outline, no box
    const unsigned char* h = data + layout.glyf + from;
    const long limit = TTF_GLYPH_BOX_LINES * (layout.line > 0 ? layout.line : 1);
    if (get_be_s16(h + 6) - get_be_s16(h + 2) > limit || get_be_s16(h + 8) - get_be_s16(h + 4) > limit) return false;
    if (!b.pts.any) return true;
    // Composites of real fonts reach a unit or two past their glyph's box (even tens of units).
    const long top = get_be_s16(h + 8);
    if (overhang && b.pts.y1 > top) *overhang = static_cast<int>(b.pts.y1 - top);
    return true;
}
