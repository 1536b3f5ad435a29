// backend.h — what the shared start-up code asks of the display back end (X11 or headless).
// Not for use outside platform/.
//
//   if (Create_Window() == 0) report(display_failure());   // "cannot open display :0"
#pragma once

#include <cstddef>
#include <mutex>

// Screen size when there is no framebuffer device: from the X display, or the headless
// screen. Returns 1 when a size is known.
int backend_screen_size(int* w, int* h);

// Held by every presentation and every use of the display connection.
std::recursive_mutex& presentation_lock();

// Zero-filled memory of `bytes` for the canvas, kept for the life of the process; null when
// there is none. The X11 back end puts it where the server can read it (MIT-SHM), so that
// a 24-bit screen is presented straight from the canvas.
void* backend_canvas_memory(std::size_t bytes);

// Why the last Create_Window failed, as the operator is told it (one line, no newline);
// empty while nothing failed. Set by the back end and by fb_create, on the main thread.
constexpr std::size_t DISPLAY_FAILURE_SIZE = 200;
const char* display_failure();
void set_display_failure(const char* text, const char* detail);  // text, then detail
