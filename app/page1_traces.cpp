// The main page's trace panels and marker arithmetic.
#include "app/page1_traces.h"

#include "analysis/autoplot_y2.h"
#include "analysis/derived_quantities.h"
#include "app/page1.h"
#include "gui/engine_state.h"
#include "instrument/vna_quesmar.h"
#include "platform/input.h"

namespace {
constexpr const char* TRACE_FLAGS = "F";
constexpr int STRIP_END_MARGIN = 12;  // the cursor stops this far before the strip's end

bool panel_on_canvas()
{
    return y_y < crty && x_x < crtx && y_y + me->height > 0 && x_x + me->width > 0;
}

// Clears the current panel and plots values over it; the plot's touched index.
int plot_here(const float* values)
{
    v_rectfillc(x_x, y_y, me->width, me->height, TAB_GREEN);
    return static_cast<int>(AutoPlot_Y2(values, static_cast<uint32_t>(vna_point_count()), TRACE_THICKNESS, TRACE_COLOUR,
                                        TRACE_LABELS, TRACE_GRID, TAB_GREEN, TRACE_FLAGS, 0, 0, f_start.load(),
                                        f_stop.load()));
}

bool engine_plot_source(plot_object* obj, plot_touch* touch)
{
    if (me == nullptr) return false;
    obj->x = x_x;
    obj->y = y_y;
    obj->width = me->width;
    obj->height = me->height;
    obj->rgb_color = me->rgb_color > 255 ? static_cast<int>(me->rgb_color) : me->color;
    // The touch as it stands: input_touch() is the page's hit test's reading, which takes a
    // press (and a release it has not seen); read here too it would take them from the page.
    touch->pressed = touch_premuto.load() != 0;
    touch->x = static_cast<int>(touch_x.load());
    touch->y = static_cast<int>(touch_y.load());
    return true;
}
}  // namespace

int clamp_marker(int index)
{
    const int points = vna_point_count();
    if (index < 0 || points < 1) return 0;
    return index < points ? index : points - 1;
}

int marker_cursor_x(int index, int strip_width)
{
    const int points = vna_point_count();
    if (points < 2) return 0;
    return clamp_marker(index) * (strip_width - STRIP_MARGIN) / points;
}

strip_marker marker_from_strip(int x, int strip_width)
{
    strip_marker m{};
    m.usable = strip_width - STRIP_MARGIN;
    m.dove = x < 0 ? 0 : x;
    if (m.dove >= strip_width - STRIP_END_MARGIN + 1) m.dove = strip_width - STRIP_END_MARGIN;
    m.limit = strip_width - STRIP_END_MARGIN;
    const int points = vna_point_count();
    if (m.dove < 0) m.dove = 0;
    m.index = points < 2 || m.limit <= 0 ? 0 : clamp_marker(m.dove * (points - 1) / m.limit);
    return m;
}

const char* selector_caption(int value, bool lower)
{
    static constexpr const char* NAMES[] = {"MAG ", "PHASE", "DB  ", "ROS "};
    if (value >= 0 && value < 3) return NAMES[value];
    if (lower && value != MB21_ROS) return "----";
    return NAMES[3];
}

const char* trace_name(int value)
{
    static constexpr const char* NAMES[] = {"S11_MAG", "S11_PHASE", "S11_DB"};
    return value >= 0 && value < 3 ? NAMES[value] : "ROS";
}

const float* s11_quantity(int value)
{
    switch (value) {
        case 0:
            return vna_s11_mag;
        case 1:
            return vna_s11_fase;
        case 2:
            return vna_s11_db;
        case 3:
            return vna_s11_ros;
        default:
            return nullptr;
    }
}

void plot_upper_s11()
{
    me->height = MB22 == MB22_OFF ? UPPER_TRACE_FULL : UPPER_TRACE_HALF;
    // While a sweep rewrites the arrays the traces keep the last whole one.
    if (vna_arrays_readable()) vna_derive_s11();
    const float* values = s11_quantity(MB21);
    // The twin below the screen (panel15) derives for the other tabs; it has nothing to show.
    if (values != nullptr && panel_on_canvas()) MD667 = plot_here(values);
}

void plot_lower_s11()
{
    if (MB22 == MB22_OFF) {
        visible(me, 0);
        return;
    }
    visible(me, 1);
    if (const float* values = s11_quantity(MB22)) MD668 = plot_here(values);
}

void plot_s21_phase()
{
    if (vna_arrays_readable()) vna_derive_s21();
    MD667 = plot_here(vna_s21_fase);
}

bool plot_s21_gain()
{
    if (!vna_data_valid.load(std::memory_order_acquire)) return false;
    MD668 = plot_here(vna_s21_db);
    return true;
}

void install_plot_source()
{
    autoplot_source = engine_plot_source;
}
