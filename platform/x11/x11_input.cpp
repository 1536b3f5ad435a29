// The display event thread: X11 events of the window into the input variables.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/framebuffer_device.h"
#include "platform/input.h"
#include "platform/x11/x11_display.h"
#include "runtime/timers.h"

namespace {
constexpr int EVENT_POLL_MS = 20;
constexpr int KEY_TEXT_SIZE = 128;

enum class next { none, event, modifier, presentation, gone };

// Takes the next event if one is pending; keys are translated while the connection is held.
// Shift, Control, Alt and the other modifiers are no characters (their key symbols would
// fold to letters): their presses and releases are reported as `modifier`. `gone` once the
// connection has been closed. Completions of presented frames go back to the presentation.
next take_event(XEvent* ev, int* key)
{
    std::lock_guard<std::recursive_mutex> hold(x11_lock);
    if (dpy == nullptr || win == 0) return next::gone;
    if (XPending(dpy) == 0) return next::none;
    XNextEvent(dpy, ev);
    if (x11_presentation_event(*ev)) return next::presentation;  // nothing for the input variables
    if (ev->type == KeyPress || ev->type == KeyRelease) {
        char text[KEY_TEXT_SIZE];
        KeySym sym = 0;
        XLookupString(&ev->xkey, text, KEY_TEXT_SIZE, &sym, nullptr);
        if (IsModifierKey(sym)) return next::modifier;
        *key = static_cast<int>(sym & 0x7F);
    } else if (ev->type == DestroyNotify && ev->xdestroywindow.window == win) {
        x11_window_destroyed();
        return next::gone;
    }
    return next::event;
}
}  // namespace

void ProcessTask()
{
    while (CRTCanvas.load() == FB_UNMAPPED) {
        {
            std::lock_guard<std::recursive_mutex> hold(x11_lock);
            if (dpy == nullptr) return;
        }
        waitms(EVENT_POLL_MS);
    }
    for (;;) {
        XEvent ev;
        int key = 0;
        next got = take_event(&ev, &key);
        if (got == next::gone) return;
        if (got == next::none) {
            waitms(EVENT_POLL_MS);
            continue;
        }
        if (got == next::modifier || got == next::presentation) continue;
        switch (ev.type) {
            case KeyPress:
                if (!input_key_press(key)) waitms(EVENT_POLL_MS);
                break;
            case KeyRelease:
                input_key_release();
                break;
            case ButtonPress:
                input_button_press(ev.xbutton.x, ev.xbutton.y);
                break;
            case ButtonRelease:
                input_button_release();
                break;
            case MotionNotify:
                input_motion(ev.xmotion.x, ev.xmotion.y);
                break;
            default:  // focus, exposure: the next periodic presentation repaints
                break;
        }
    }
}
