// draw_kit.h — anti-aliased shapes for the image generator, drawn into the canvas.
//
// An image_canvas makes a w × h canvas current (canvas.h globals) for as long as it lives.
// Shapes are signed distance functions (negative inside); fill() turns the distance at each
// pixel centre into coverage and blends the colour into the canvas with canvas_blend.
//
//   image_canvas img(40, 40, 0xC0C0C0);        // opaque background
//   fill(rounded_box(4, 4, 32, 32, 6), 0xFFFFFF);
//   fill(stroke_segment(8, 8, 30, 30, 2.0), 0x000000);
//   text(20, 10, 8, "1.5", 0xFFFFFF, 1.2, ALIGN_CENTRE);   // stroke font
//   std::vector<uint32_t> pixels = img.pixels(ICO_15BIT);  // quantized, 4 where transparent
//
// With a transparent background the canvas starts as `backdrop` (the colour the image will
// usually lie on, so edges blend towards it) and pixels no shape covered by at least
// half come out as the transparent value 4.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using sdf = std::function<double(double, double)>;

class image_canvas {
public:
    image_canvas(int w, int h, uint32_t background);
    image_canvas(int w, int h, uint32_t backdrop, bool transparent);
    ~image_canvas();
    image_canvas(const image_canvas&) = delete;
    image_canvas& operator=(const image_canvas&) = delete;

    // The finished image in values the encoding can hold.
    std::vector<uint32_t> pixels(int encoding) const;

    int w, h;
    bool transparent;
    std::vector<uint32_t> px;
    std::vector<float> cover;  // largest coverage any shape gave each pixel
};

// Blends colour into pixel (x, y) with coverage 0..1.
void plot(int x, int y, uint32_t colour, double coverage);

// Paints the shape over the whole canvas (or the box x0..x1, y0..y1 when given).
void fill(const sdf& shape, uint32_t colour, double opacity = 1.0);
void fill(const sdf& shape, const std::function<uint32_t(double, double)>& colour, double opacity = 1.0);
void fill_box(const sdf& shape, uint32_t colour, double x0, double y0, double x1, double y1, double opacity = 1.0);

// Shapes.
sdf disc(double cx, double cy, double r);
sdf ring(double cx, double cy, double r, double width);
sdf box(double x, double y, double w, double h);
sdf rounded_box(double x, double y, double w, double h, double radius);
sdf stroke_segment(double ax, double ay, double bx, double by, double width);
sdf stroke_polyline(const std::vector<double>& xy, double width, bool closed = false);
sdf polygon(const std::vector<double>& xy);
sdf outline(const sdf& shape, double width);  // a band of `width` centred on the edge
sdf intersect(const sdf& a, const sdf& b);
sdf unite(const sdf& a, const sdf& b);
sdf subtract(const sdf& a, const sdf& b);
sdf offset(const sdf& a, double by);  // grows (by > 0) or shrinks the shape

// Colours.
constexpr uint32_t rgb(int r, int g, int b)
{
    return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}
uint32_t mix(uint32_t a, uint32_t b, double t);  // a → b
std::function<uint32_t(double, double)> vertical_gradient(double y0, uint32_t top, double y1, uint32_t bottom);

// Stroke font: capitals, digits and . , - + / ( ) : ∞ (as '~'); height is the cap height.
enum text_align { ALIGN_LEFT, ALIGN_CENTRE, ALIGN_RIGHT };
double text_width(const std::string& s, double height);
void text(double x, double y_top, double height, const std::string& s, uint32_t colour, double stroke,
          text_align align = ALIGN_LEFT);
