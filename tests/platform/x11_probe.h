// x11_probe.h — a second X client that looks at the program's window and acts as the operator
// (XTest). Used by the x11 and e2e tests.
//
//   x11_probe p(server.display());
//   Window w = p.wait_for_window("Quesmar.64.App", 10s);
//   window_facts f = p.facts(w);          // position, size, border, title, decorations
//   p.press_at(w, 100, 50); p.release();  p.key("Escape");
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

struct window_facts {
    int x = 0, y = 0;              // top-left of the border, on the root window
    int inner_x = 0, inner_y = 0;  // top-left of the inside, on the root window
    int width = 0, height = 0;
    int border = 0;
    bool mapped = false;
    std::string title;
    bool has_motif_hints = false;
    long motif[5] = {0, 0, 0, 0, 0};
};

class x11_probe {
public:
    explicit x11_probe(const char* display) : d_(XOpenDisplay(display)) {}
    ~x11_probe()
    {
        if (d_ != nullptr) XCloseDisplay(d_);
    }
    x11_probe(const x11_probe&) = delete;
    x11_probe& operator=(const x11_probe&) = delete;

    Display* display() const { return d_; }
    bool ok() const { return d_ != nullptr; }

    // Top-level window with this WM_NAME (or any mapped top-level one when name is empty).
    Window find_window(const std::string& name)
    {
        Window root = DefaultRootWindow(d_), parent, *kids = nullptr;
        unsigned n = 0;
        Window found = 0;
        if (XQueryTree(d_, root, &root, &parent, &kids, &n) == 0) return 0;
        for (unsigned i = 0; i < n && found == 0; ++i) {
            char* t = nullptr;
            XWindowAttributes a;
            if (XGetWindowAttributes(d_, kids[i], &a) == 0 || a.map_state != IsViewable) continue;
            if (XFetchName(d_, kids[i], &t) != 0 && t != nullptr) {
                if (name.empty() || name == t) found = kids[i];
                XFree(t);
            } else if (name.empty()) {
                found = kids[i];
            }
        }
        if (kids != nullptr) XFree(kids);
        return found;
    }

    Window wait_for_window(const std::string& name, std::chrono::milliseconds limit)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (Window w = find_window(name)) return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }

    window_facts facts(Window w)
    {
        window_facts f;
        XWindowAttributes a;
        if (XGetWindowAttributes(d_, w, &a) == 0) return f;
        f.x = a.x;
        f.y = a.y;
        f.width = a.width;
        f.height = a.height;
        f.border = a.border_width;
        f.mapped = a.map_state == IsViewable;
        Window child;
        XTranslateCoordinates(d_, w, DefaultRootWindow(d_), 0, 0, &f.inner_x, &f.inner_y, &child);
        char* t = nullptr;
        if (XFetchName(d_, w, &t) != 0 && t != nullptr) {
            f.title = t;
            XFree(t);
        }
        Atom hints = XInternAtom(d_, "_MOTIF_WM_HINTS", True);
        if (hints != None) {
            Atom type;
            int format;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d_, w, hints, 0, 5, False, AnyPropertyType, &type, &format, &items, &after, &data) ==
                    Success &&
                data != nullptr) {
                if (type == hints && format == 32 && items == 5) {
                    f.has_motif_hints = true;
                    for (int i = 0; i < 5; ++i) f.motif[i] = reinterpret_cast<long*>(data)[i];
                }
                XFree(data);
            }
        }
        return f;
    }

    // Pixel of the window's inside as the server holds it (0x00RRGGBB for 24-bit screens,
    // the raw 16-bit value for 16-bit screens).
    unsigned long pixel(Window w, int x, int y)
    {
        XImage* img = XGetImage(d_, w, x, y, 1, 1, AllPlanes, ZPixmap);
        if (img == nullptr) return ~0ul;
        unsigned long p = XGetPixel(img, 0, 0);
        XDestroyImage(img);
        return p;
    }

    // Moves the pointer to window position (x, y).
    void move_to(Window w, int x, int y)
    {
        window_facts f = facts(w);
        XTestFakeMotionEvent(d_, DefaultScreen(d_), f.inner_x + x, f.inner_y + y, 0);
        XSync(d_, False);
    }
    void press_at(Window w, int x, int y)
    {
        move_to(w, x, y);
        XTestFakeButtonEvent(d_, 1, True, 0);
        XSync(d_, False);
    }
    void release()
    {
        XTestFakeButtonEvent(d_, 1, False, 0);
        XSync(d_, False);
    }
    // Presses (down) or releases one key, by key symbol name ("Escape", "a", "Return").
    void key_event(const char* keysym, bool down)
    {
        KeyCode code = XKeysymToKeycode(d_, XStringToKeysym(keysym));
        XTestFakeKeyEvent(d_, code, down ? True : False, 0);
        XSync(d_, False);
    }
    void key(const char* keysym)
    {
        key_event(keysym, true);
        key_event(keysym, false);
    }
    void focus(Window w)
    {
        XSetInputFocus(d_, w, RevertToPointerRoot, CurrentTime);
        XSync(d_, False);
    }

private:
    Display* d_;
};

// Polls pred every 10 ms until it holds or the generous limit passes.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}
