// main_turn.h — a test's other thread reading page state on the main thread, between two turns
// of whatever page loop runs there (a dialog's own loop inside a hook included).
//
//   int n = 0;
//   ASSERT_TRUE(main_turn::read([&] { n = Pagedialog2->NTOT; }));   // from the operator thread
//
// The page loop's engine state is plain (main thread only), and each pass rewrites it, so
// another thread may not read it while passes run. Every turn ends with the presentation
// (_refresh_ in platform/display.h); a program that uses this links with
// -Wl,--wrap=_Z9_refresh_v (see tests/app/CMakeLists.txt) and defines, once:
//
//   QUESMAR_MAIN_TURN_HOOK
//
// which runs the posted read there, on the main thread, before the real presentation. read()
// returns false when no turn ran it within `ms` (the main thread was not in a page loop).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace main_turn {

struct job {
    std::function<void()> fn;
    bool done = false;
};

inline std::mutex lock;
inline std::condition_variable changed;
inline job* posted = nullptr;

// Main thread, between two turns: runs what was posted.
inline void serve()
{
    std::lock_guard<std::mutex> hold(lock);
    if (posted == nullptr) return;
    posted->fn();
    posted->done = true;
    posted = nullptr;
    changed.notify_all();
}

// Any other thread: runs fn on the main thread at its next turn and waits for it.
inline bool read(std::function<void()> fn, int ms = 60000)
{
    std::unique_lock<std::mutex> hold(lock);
    const auto limit = std::chrono::milliseconds(ms);
    if (!changed.wait_for(hold, limit, [] { return posted == nullptr; })) return false;
    job j{std::move(fn)};
    posted = &j;
    const bool ran = changed.wait_for(hold, limit, [&j] { return j.done; });
    if (!ran && posted == &j) posted = nullptr;
    changed.notify_all();
    return ran;
}

// A condition of page state, evaluated on the main thread; false also when no turn ran it.
inline bool holds(const std::function<bool()>& cond, int ms = 60000)
{
    bool r = false;
    return read([&] { r = cond(); }, ms) && r;
}

}  // namespace main_turn

// The wrapped presentation call of every page turn (see above).
#define QUESMAR_MAIN_TURN_HOOK              \
    extern "C" void __real__Z9_refresh_v(); \
    extern "C" void __wrap__Z9_refresh_v()  \
    {                                       \
        main_turn::serve();                 \
        __real__Z9_refresh_v();             \
    }
