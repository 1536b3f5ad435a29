// timers.h - monotonic clocks, sleeps, loop pacing and the callback timer service
//
//   unsigned t0 = _time(nullptr); ... if (_time(nullptr) - t0 >= 500) timeout;  // compare by difference
//   waitms(10); delayUs(200); delayNs(500);
//   for (;;) { every(50, 0); ... }          // loop on a 50 ms grid, deadline kept per task
//   exec_timer(tick, 100, 0);               // call tick() every 100 ms (general class)
//   exec_timer(once, 0, 400);               // one call after 400 ms, then the entry is freed
//   remove_timer(tick);
//
// The signs of period and delay choose the timer class (period >= 0 / < 0, delay >= 0 / < 0):
// general (0), real-time (1), system (2), slow (3).  Each class is served by its own scheduler
// thread, started on first use as registered task 33, 32, 31 or 30; it waits one second
// before serving and then serves its timers to the millisecond until stop_timers() or
// Shutdown (seen within 20 ms). It sleeps until the next one falls due; registering, resuming
// or re-timing a timer through these calls wakes it, edits of `tim` made directly are seen
// within 20 ms.
// A function has at most one timer: registering it again replaces period, delay and class.
// Late activations are dropped (never run in a burst); on-time timers keep their phase.
//
// All clock readings are 32-bit values of the monotonic clock that wrap; compare them by
// (signed) difference.
#pragma once

#include <semaphore.h>
#include <atomic>
#include <cstdint>

constexpr int MAX_TIMERS = 100;
constexpr int TIMER_CLASSES = 4;
constexpr int TIMER_GENERAL = 0, TIMER_REALTIME = 1, TIMER_SYSTEM = 2, TIMER_SLOW = 3;
// Task number of each class's scheduler thread.
constexpr int TIMER_TASK[TIMER_CLASSES] = {33, 32, 31, 30};
constexpr int TIMER_REALTIME_CORE = 2;
constexpr int TIMER_THREAD_PRIORITY = 60;  // raised to when REALTIME_MODE is set

using timer_fn = void (*)();

struct TIMER_ENTRY {
    std::atomic<timer_fn> fn;     // 0 = free; values 1..255 are never called
    std::atomic<int32_t> period;  // ms, 0 = one-shot
    std::atomic<uint32_t> due;    // ms of the monotonic clock
    std::atomic<int16_t> active;  // 1 = armed; 0 = suspended or callback running
    std::atomic<int16_t> kind;    // class 0..3
};

extern TIMER_ENTRY tim[MAX_TIMERS];
extern std::atomic<int> nutim;  // high-water mark of entries in use
extern std::atomic<int> TimerStarted[TIMER_CLASSES];
extern std::atomic<unsigned int> TimersStop;
extern std::atomic<int> REALTIME_MODE;  // initially 1
extern sem_t bin_sem;
extern std::atomic<int> BINSEM;  // initially -1

// Callback timers (ms).  0 = done, -1 = table full / no such timer.
int exec_timer(timer_fn fn, int period, int delay);
int exec_real_timer(timer_fn fn, int period, int delay);    // exec_timer(fn, period, -delay)
int exec_system_timer(timer_fn fn, int period, int delay);  // exec_timer(fn, -period, delay)
int exec_slow_timer(timer_fn fn, int period, int delay);    // same as exec_system_timer
int suspend_timer(timer_fn fn);
int resume_timer(timer_fn fn);
int sleep_timer(timer_fn fn, int ms);
int remove_timer(timer_fn fn);
void start_timers(int kind);
void stop_timers();

// One pass of a scheduler thread over the table at clock reading `now` (ms): serves every
// armed entry of class `kind` that is due.  The scheduler threads call it once per tick.
void timer_serve(int kind, uint32_t now);

// Scheduler threads (registered tasks; the argument is not used).
void* timer_skeduler(void*);
void* timer_skeduler_realtime(void*);
void* timer_skeduler_system(void*);
void* timer_skeduler_slow(void*);

// Pacing: wait for the next point of a grid of the given period; task 0 = the calling thread.
void every(int ms, int task);
void everyUs(int us, int task);

// Clock readings.
unsigned int _time(unsigned int* out = nullptr);
unsigned int _timer();
unsigned int micro_timer();
unsigned int nano_timer();
double ftime(int ignored);
void reset_timer();

// Sleeps.
void waitms(int ms);
void delayMs(int ms);
void delayUs(unsigned int us);
void delayUsWait(unsigned int us);
void _delayMs(unsigned int ms);
void _delayUs(unsigned int us);
void delayNs(unsigned long long ns);
