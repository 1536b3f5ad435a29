// Clocks, sleeps, pacing and the callback timer service.
#include "runtime/timers.h"

#include "runtime/faults.h"
#include "runtime/tasks.h"

#include <sched.h>
#include <time.h>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <mutex>

TIMER_ENTRY tim[MAX_TIMERS];
std::atomic<int> nutim;
std::atomic<int> TimerStarted[TIMER_CLASSES];
std::atomic<unsigned int> TimersStop;
std::atomic<int> REALTIME_MODE{1};
sem_t bin_sem;
std::atomic<int> BINSEM{-1};

namespace {

constexpr long long NS_PER_S = 1000000000LL;
constexpr int LONG_SLEEP_PIECES = 100;
constexpr int WAITMS_ONE_SLEEP_BELOW = 1000;        // ms
constexpr unsigned DELAYUS_ONE_SLEEP_MAX = 999000;  // us
constexpr int START_UP_STEPS = 100;                 // 100 x 10 ms before serving
constexpr int START_UP_STEP_MS = 10;
constexpr int32_t IDLE_WAKE_MS = 20;  // longest scheduler sleep: Shutdown and stray edits seen
constexpr uintptr_t FN_NEVER_CALLED_MAX = 255;

// Counts registrations per entry, so a scheduler sees that a callback re-armed its own
// one-shot timer (and must not free the entry it just re-armed).
std::atomic<unsigned> tim_generation[MAX_TIMERS];
std::mutex register_mutex;  // entry choice: two registering threads never share an entry
std::once_flag bin_sem_once;

// A scheduler sleeps until the earliest due timer of its class instead of waking every
// millisecond (a thousand wake-ups a second cost an idle program about 1.5 % of a core);
// anything that can make a timer due earlier wakes it, so a timer still fires in the
// millisecond it falls due.
struct class_wake {
    std::mutex m;
    std::condition_variable cv;
    bool poked = false;
};
// Never destroyed: a scheduler may still be waiting while the process's statics are torn down.
class_wake& wake_of(int kind)
{
    static class_wake* const wakes = new class_wake[TIMER_CLASSES];
    return wakes[kind];
}

void poke(int kind)
{
    if (kind < 0 || kind >= TIMER_CLASSES) return;
    class_wake& w = wake_of(kind);
    {
        std::lock_guard<std::mutex> guard(w.m);
        w.poked = true;
    }
    w.cv.notify_one();
}

timespec mono()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts;
}

long long mono_ns()
{
    timespec ts = mono();
    return ts.tv_sec * NS_PER_S + ts.tv_nsec;
}

void sleep_ns(long long ns)
{
    if (ns <= 0) return;
    timespec ts{static_cast<time_t>(ns / NS_PER_S), static_cast<long>(ns % NS_PER_S)};
    nanosleep(&ts, nullptr);
}

void sleep_us(unsigned long long us)
{
    sleep_ns(static_cast<long long>(us) * 1000);
}

void spin_ns(long long ns)
{
    long long end = mono_ns() + ns;
    while (mono_ns() < end) {}
}

int32_t diff(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b);
}

int find(timer_fn fn)
{
    if (!fn) return -1;
    int n = nutim.load();
    for (int i = 0; i < n; i++)
        if (tim[i].fn.load() == fn) return i;
    return -1;
}

int magnitude(int v)
{
    return v == INT_MIN ? INT_MAX : (v < 0 ? -v : v);
}
int negated(int v)
{
    return v == INT_MIN ? INT_MAX : -v;
}

// Milliseconds until the class's earliest armed timer falls due (0: one is due), at most
// IDLE_WAKE_MS.
int32_t ms_to_next_due(int kind, uint32_t now)
{
    int32_t wait = IDLE_WAKE_MS;
    const int n = nutim.load();
    for (int i = 0; i < n && i < MAX_TIMERS; i++) {
        const TIMER_ENTRY& e = tim[i];
        if (e.active.load() == 0 || e.kind.load() != kind) continue;
        const int32_t d = diff(e.due.load(), now);
        if (d < wait) wait = d < 0 ? 0 : d;
    }
    return wait;
}

// Returns when a timer of the class may be due; serves at most once per millisecond, as a
// 1 ms tick did (a callback re-arming itself with no delay runs once a millisecond).
void wait_for_due(int kind, uint32_t* served_ms)
{
    class_wake& w = wake_of(kind);
    {
        std::lock_guard<std::mutex> guard(w.m);
        w.poked = false;  // a change from here on is seen by the look below or ends the wait
    }
    const uint32_t now = _time(nullptr);
    int32_t wait = ms_to_next_due(kind, now);
    if (wait == 0 && now != *served_ms) {
        *served_ms = now;
        return;
    }
    if (wait == 0) wait = 1;
    std::unique_lock<std::mutex> lock(w.m);
    w.cv.wait_for(lock, std::chrono::milliseconds(wait), [&w] { return w.poked; });
}

constexpr task_fn SCHEDULERS[TIMER_CLASSES] = {timer_skeduler, timer_skeduler_realtime, timer_skeduler_system,
                                               timer_skeduler_slow};

void* scheduler(int kind)
{
    lock_ram(0);
    if (kind == TIMER_REALTIME) use_cpu(TIMER_REALTIME_CORE);
    if (REALTIME_MODE.load()) set_priority(TIMER_THREAD_PRIORITY, SCHED_FIFO);  // may be refused
    std::call_once(bin_sem_once, [] { BINSEM.store(sem_init(&bin_sem, 0, 0)); });
    for (int i = 0; i < START_UP_STEPS; i++) waitms(START_UP_STEP_MS);
    TimersStop.store(0);
    uint32_t served_ms = _time(nullptr) - 1;
    for (;;) {
        wait_for_due(kind, &served_ms);
        if (Shutdown.load() || TimersStop.load() == 1) break;
        if (nutim.load() == 0) continue;
        timer_serve(kind, _time(nullptr));
    }
    return nullptr;
}

}  // namespace

// ---- clocks ----

unsigned int _time(unsigned int* out)
{
    timespec ts = mono();
    unsigned int ms = static_cast<unsigned int>(ts.tv_sec * 1000LL + ts.tv_nsec / 1000000);
    if (out) *out = ms;
    return ms;
}

unsigned int _timer()
{
    return _time(nullptr);
}

unsigned int micro_timer()
{
    timespec ts = mono();
    return static_cast<unsigned int>(ts.tv_sec * 1000000LL + ts.tv_nsec / 1000);
}

unsigned int nano_timer()
{
    return static_cast<unsigned int>(mono_ns());
}

double ftime(int)
{
    timespec ts = mono();
    return (static_cast<double>(ts.tv_nsec) + static_cast<double>(ts.tv_sec) * 1e9) / 1e6;
}

void reset_timer() {}

// ---- sleeps ----

void waitms(int ms)
{
    if (ms <= 0) return;
    if (ms < WAITMS_ONE_SLEEP_BELOW) {
        sleep_us(static_cast<unsigned long long>(ms) * 1000);
        return;
    }
    for (int i = 0; i < LONG_SLEEP_PIECES; i++) sleep_us(static_cast<unsigned long long>(ms) * 10);
}

void delayMs(int ms)
{
    waitms(ms);
}

void delayUs(unsigned int us)
{
    if (us <= DELAYUS_ONE_SLEEP_MAX) {
        sleep_us(us);
        return;
    }
    for (int i = 0; i < LONG_SLEEP_PIECES; i++) sleep_us(us / LONG_SLEEP_PIECES);
}

void delayUsWait(unsigned int us)
{
    delayUs(us);
}

void _delayMs(unsigned int ms)
{
    sleep_us(static_cast<unsigned long long>(ms) * 1000);
}
void _delayUs(unsigned int us)
{
    sleep_us(us);
}

void delayNs(unsigned long long ns)
{
    constexpr unsigned long long MS = 1000000, S = 1000000000;
    constexpr unsigned long long SPIN_BELOW = 9000, SPIN_MIN = 49;
    if (ns >= S) {
        for (int i = 0; i < LONG_SLEEP_PIECES; i++) sleep_ns(static_cast<long long>((ns / 100000) * 1000));
    } else if (ns >= MS) {
        sleep_us(ns / 1000);
    } else if (ns >= SPIN_BELOW) {
        sleep_us(ns / 1000 - 8);
        spin_ns(static_cast<long long>(ns % 1000 + 1000));
    } else if (ns >= SPIN_MIN) {
        // Spins on the clock itself instead of a loop count tuned to one processor.
        spin_ns(static_cast<long long>(ns));
    }
}

// ---- pacing ----

void everyUs(int us, int slot)
{
    if (us <= 0) return;
    if (slot <= 0 || slot >= MAX_TASKS) slot = NTask();
    uint32_t period = static_cast<uint32_t>(us);
    uint32_t now = micro_timer();
    uint32_t deadline = static_cast<uint32_t>(task_time[slot].load());
    // A deadline further ahead than one period can only be a stale one from before the
    // 32-bit clock wrapped (the task did not pace for over half an hour): start afresh.
    if (deadline == 0 || diff(deadline, now) > static_cast<int32_t>(period)) deadline = now;
    while (diff(deadline, now) < 0) deadline += period;
    if (deadline == 0) deadline = 1;  // 0 means "not started"
    task_time[slot].store(deadline);
    while (diff(deadline, now) > 0) {
        sleep_us(static_cast<uint32_t>(diff(deadline, now)));
        now = micro_timer();
    }
}

void every(int ms, int slot)
{
    if (ms <= 0 || ms > INT_MAX / 1000) return;
    everyUs(ms * 1000, slot);
}

// ---- callback timers ----

void* timer_skeduler(void*)
{
    return scheduler(TIMER_GENERAL);
}
void* timer_skeduler_realtime(void*)
{
    return scheduler(TIMER_REALTIME);
}
void* timer_skeduler_system(void*)
{
    return scheduler(TIMER_SYSTEM);
}
void* timer_skeduler_slow(void*)
{
    return scheduler(TIMER_SLOW);
}

void start_timers(int kind)
{
    if (kind < 0 || kind >= TIMER_CLASSES) return;
    if (TimerStarted[kind].exchange(1) != 0) return;
    exec_task(SCHEDULERS[kind], TIMER_TASK[kind], nullptr, 1, SCHED_FIFO);
}

void stop_timers()
{
    TimersStop.store(1);
}

int exec_timer(timer_fn fn, int period, int delay)
{
    uint32_t now = _time(nullptr);
    int kind = period >= 0 ? (delay >= 0 ? TIMER_GENERAL : TIMER_REALTIME) : (delay >= 0 ? TIMER_SYSTEM : TIMER_SLOW);
    period = magnitude(period);
    delay = magnitude(delay);
    if (!TimerStarted[kind].load()) start_timers(kind);

    std::lock_guard<std::mutex> guard(register_mutex);
    int n = nutim.load();
    int i = -1;
    if (n == 0) {
        i = 0;
    } else {
        i = find(fn);
        for (int j = 0; i < 0 && j < n; j++)
            if (tim[j].fn.load() == nullptr) i = j;
        if (i < 0) {
            if (n >= MAX_TIMERS) return -1;
            i = n;
        }
    }
    TIMER_ENTRY& e = tim[i];
    e.kind.store(static_cast<int16_t>(kind));
    e.fn.store(fn);
    e.period.store(period);
    e.due.store(now + static_cast<uint32_t>(delay));
    tim_generation[i].fetch_add(1);
    e.active.store(1);
    if (i >= n) nutim.store(i + 1);
    poke(kind);
    return 0;
}

// Each negates one argument: a negative one given here flips the class back.
int exec_real_timer(timer_fn fn, int period, int delay)
{
    return exec_timer(fn, period, negated(delay));
}
int exec_system_timer(timer_fn fn, int period, int delay)
{
    return exec_timer(fn, negated(period), delay);
}
int exec_slow_timer(timer_fn fn, int period, int delay)
{
    return exec_timer(fn, negated(period), delay);
}

int suspend_timer(timer_fn fn)
{
    int i = find(fn);
    if (i < 0) return -1;
    tim[i].active.store(0);
    return 0;
}

int resume_timer(timer_fn fn)
{
    int i = find(fn);
    if (i < 0) return -1;
    tim[i].active.store(1);
    poke(tim[i].kind.load());
    return 0;
}

int sleep_timer(timer_fn fn, int ms)
{
    int i = find(fn);
    if (i < 0) return -1;
    tim[i].due.store(_time(nullptr) + static_cast<uint32_t>(ms));
    poke(tim[i].kind.load());
    return 0;
}

int remove_timer(timer_fn fn)
{
    std::lock_guard<std::mutex> guard(register_mutex);
    int i = find(fn);
    if (i < 0) return -1;
    tim[i].active.store(0);
    tim[i].fn.store(nullptr);
    return 0;
}

void timer_serve(int kind, uint32_t now)
{
    int n = nutim.load();
    for (int i = 0; i < n && i < MAX_TIMERS; i++) {
        TIMER_ENTRY& e = tim[i];
        if (e.active.load() == 0 || e.kind.load() != kind) continue;
        uint32_t due = e.due.load();
        if (diff(now, due) < 0) continue;
        int32_t period = e.period.load();
        if (period != 0) {
            uint32_t next = due + static_cast<uint32_t>(period);
            if (diff(now, next) >= 0) next = now + static_cast<uint32_t>(period);  // drop late ones
            e.due.store(next);
        }
        timer_fn fn = e.fn.load();
        unsigned generation = tim_generation[i].load();
        if (reinterpret_cast<uintptr_t>(fn) > FN_NEVER_CALLED_MAX) {
            e.active.store(0);
            fn();
            if (e.fn.load() != nullptr) e.active.store(1);  // not when it removed itself
            n = nutim.load();
            period = e.period.load();
        }
        if (period == 0) {
            // A one-shot frees its entry - unless it was registered again meanwhile (for instance
            // by its own callback); the registration lock keeps that check and the release whole.
            std::lock_guard<std::mutex> guard(register_mutex);
            if (tim_generation[i].load() == generation) {
                e.active.store(0);
                e.fn.store(nullptr);
            }
        }
    }
}
