// The main page's Smith chart hooks: saving and restoring the chart picture, redrawing the
// curve after a sweep or a marker move, the continuous-sweep trigger of the S11 tab, and the
// marker chosen by a press.
#include "app/page1_smith.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "analysis/derived_quantities.h"
#include "analysis/smith_chart.h"
#include "app/page1.h"
#include "app/page1_traces.h"
#include "gui/engine_state.h"
#include "instrument/vna_quesmar.h"

int32_t MD1 = 0, MD2 = 0, MD3 = 0, MD4 = 0, MD5 = 0;
int32_t MD10 = 0, MD11 = 0, MD12 = 0;
int32_t quale_old = 0;
uint32_t* store = nullptr;
bool smith_redraw = false;
void* (*page1_smith_alloc)(std::size_t bytes) = std::malloc;

namespace {

int store_w = 0, store_h = 0;  // size of the rectangle saved in store

// Saves the chart's screen rectangle once; leaves store null when that is not possible.
void save_picture()
{
    if (MD3 <= 0 || MD4 <= 0 || MD3 > crtx || MD4 > crty) return;
    const std::size_t words =
        static_cast<std::size_t>(MD4 + SMITH_STORE_MARGIN) * static_cast<std::size_t>(MD3 + SMITH_STORE_MARGIN);
    void* mem = page1_smith_alloc(words * sizeof(uint32_t));
    if (mem == nullptr) return;  // no copy: each redraw paints the picture instead
    std::memset(mem, 0, words * sizeof(uint32_t));
    store = static_cast<uint32_t*>(mem);
    store_w = MD3, store_h = MD4;
    v_copy(MD1, MD2, reinterpret_cast<intptr_t>(store), 0, store_w, store_h);
}

void restore_picture()
{
    if (store != nullptr)
        v_copy(reinterpret_cast<intptr_t>(store), 0, MD1, MD2, store_w, store_h);
    else
        smith_paint_picture(MD1, MD2);
}

// The clean picture, then the curve and the marker inside the chart's rectangle.
void redraw_chart()
{
    restore_picture();
    if (MD12 > 0) smith_draw(MD10, MD11, MD12, smith_rect{MD1, MD2, MD3, MD4});
}

}  // namespace

void page1_panel7_onentry()
{
    MD10 = x_x;
    MD11 = y_y;
    MD12 = me->width;
}

void page1_bitmap1_onentry()
{
    MD1 = x_x, MD2 = y_y, MD3 = me->width, MD4 = me->height;
    if (MD5 < INT32_MAX) MD5++;
    if (MD5 == SMITH_SAVE_PASS) save_picture();
    if (MD5 < SMITH_DRAW_PASS) return;
    if (vna_data_valid.load(std::memory_order_acquire)) {
        redraw_chart();
        quale_old = quale;  // this drawing already shows the marker where it is
        if (contin) {
            page1_scan_onmousedown();
            return;
        }
    } else if (contin) {
        return;
    }
    if (quale != quale_old) {
        quale_old = quale;
        smith_redraw = true;
    }
    // A marker moved during a sweep waits for it: the curve's arrays are being rewritten.
    if (smith_redraw && vna_arrays_readable()) {
        smith_redraw = false;
        redraw_chart();
    }
}

void page1_bitmap1_onmousepress()
{
    const int points = vna_point_count();
    quale = 0;
    if (points >= 2) quale = smith_nearest(mouse_x + x_x, mouse_y + y_y, points);
    if (page1 != nullptr && page1->panel11 != nullptr) dove = marker_cursor_x(quale, page1->panel11->width);
}
