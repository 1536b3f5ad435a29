// backend.h — what the shared start-up code asks of the display back end (X11 or headless).
// Not for use outside platform/.
#pragma once

#include <mutex>

// Screen size when there is no framebuffer device: from the X display, or the headless
// screen. Returns 1 when a size is known.
int backend_screen_size(int* w, int* h);

// Held by every presentation and every use of the display connection.
std::recursive_mutex& presentation_lock();
