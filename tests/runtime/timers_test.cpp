// Timer table, scheduler pass, pacing, clocks and sleeps.
#include "runtime/timers.h"
#include "runtime/faults.h"
#include "runtime/tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

namespace {

// One counter for each generated function. The two extra ones serve the test that needs functions
// left over when the table is full.
std::atomic<int> calls[MAX_TIMERS + 2];

// The table finds a timer by its function address, so tests with many timers need many distinct
// functions. Each N yields one, with a counter of its own.
template <int N>
void counted()
{
    calls[N].fetch_add(1);
}

// Expands the index sequence into an array of pointers to counted<0>, counted<1> and so on, so
// that a loop can pick a function by number at run time.
template <size_t... I>
constexpr auto make_fns(std::index_sequence<I...>)
{
    return std::array<timer_fn, sizeof...(I)>{counted<static_cast<int>(I)>...};
}
constexpr auto fns = make_fns(std::make_index_sequence<MAX_TIMERS + 2>{});

// Index of the entry that holds fn, or -1. Freed entries inside the range hold a null function and
// don't match.
int entry_of(timer_fn fn)
{
    for (int i = 0; i < nutim.load(); i++)
        if (tim[i].fn.load() == fn) return i;
    return -1;
}

// Table tests drive timer_serve themselves: mark every class as started so that no
// scheduler thread runs concurrently.
class RuntimeTimerTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the start flags are set here. The table and the counters are not cleared, so the
        // tests below that expect entry 0 or exact counts depend on starting with an empty table,
        // as in a process of their own.
        for (auto& s : TimerStarted) s.store(1);
    }
};

}  // namespace

TEST_F(RuntimeTimerTable, ClassChosenBySigns)
{
    // exec_timer() reads the class from the signs: a negative delay means real-time, a negative
    // period means system, both mean slow. exec_real_timer() flips the delay, while the system and
    // slow helpers flip the period. So exec_slow_timer(50, 200) becomes (-50, 200) and lands in
    // the system class. A period of 0 has no sign to flip and stays general.
    struct {
        int (*reg)(timer_fn, int, int);
        int period, delay;
        int kind, abs_period, abs_delay;
    } const cases[] = {
        {exec_timer, 10, 5, TIMER_GENERAL, 10, 5},
        {exec_timer, 10, -5, TIMER_REALTIME, 10, 5},
        {exec_timer, -10, 5, TIMER_SYSTEM, 10, 5},
        {exec_timer, -10, -5, TIMER_SLOW, 10, 5},
        {exec_real_timer, 10, 0, TIMER_GENERAL, 10, 0},
        {exec_real_timer, 10, 5, TIMER_REALTIME, 10, 5},
        {exec_system_timer, 20, 5, TIMER_SYSTEM, 20, 5},
        {exec_system_timer, 0, 5, TIMER_GENERAL, 0, 5},
        {exec_slow_timer, 50, 200, TIMER_SYSTEM, 50, 200},
        // The helpers negate their argument: a negative one lands in the other class.
        {exec_real_timer, 10, -5, TIMER_GENERAL, 10, 5},
        {exec_real_timer, -10, 5, TIMER_SLOW, 10, 5},
        {exec_system_timer, -20, 5, TIMER_GENERAL, 20, 5},
        {exec_system_timer, 20, -5, TIMER_SLOW, 20, 5},
        {exec_slow_timer, -50, -200, TIMER_REALTIME, 50, 200},
    };
    int i = 0;
    for (const auto& c : cases) {
        // A new function for each case, because registering the same one again would replace its
        // entry instead of adding one.
        timer_fn fn = fns[static_cast<size_t>(i)];
        // The call reads the clock somewhere between before and after, so the due time must lie
        // between these two plus the delay. The signed differences keep the comparison right
        // across a counter wrap.
        unsigned before = _time(nullptr);
        ASSERT_EQ(c.reg(fn, c.period, c.delay), 0);
        unsigned after = _time(nullptr);
        int e = entry_of(fn);
        ASSERT_EQ(e, i);
        EXPECT_EQ(tim[e].kind.load(), c.kind) << "case " << i;
        EXPECT_EQ(tim[e].period.load(), c.abs_period) << "case " << i;
        EXPECT_EQ(tim[e].active.load(), 1);
        uint32_t due = tim[e].due.load();
        EXPECT_GE(static_cast<int32_t>(due - (before + c.abs_delay)), 0) << "case " << i;
        EXPECT_LE(static_cast<int32_t>(due - (after + c.abs_delay)), 0) << "case " << i;
        i++;
    }
    EXPECT_EQ(nutim.load(), i);
}

TEST_F(RuntimeTimerTable, RegisteringAgainReplaces)
{
    ASSERT_EQ(exec_timer(fns[0], 10, 0), 0);
    ASSERT_EQ(exec_timer(fns[1], 10, 0), 0);
    // The function is already in the table, so its entry 0 is rewritten with the new period and
    // class. The count stays at 2, and the timer isn't called on two schedules.
    ASSERT_EQ(exec_timer(fns[0], -20, 30), 0);
    EXPECT_EQ(nutim.load(), 2);
    EXPECT_EQ(entry_of(fns[0]), 0);
    EXPECT_EQ(tim[0].period.load(), 20);
    EXPECT_EQ(tim[0].kind.load(), TIMER_SYSTEM);
}

TEST_F(RuntimeTimerTable, HundredEntriesThenReuse)
{
    for (int i = 0; i < MAX_TIMERS; i++) ASSERT_EQ(exec_timer(fns[static_cast<size_t>(i)], 10, 0), 0);
    EXPECT_EQ(nutim.load(), MAX_TIMERS);
    EXPECT_EQ(exec_timer(fns[MAX_TIMERS], 10, 0), -1);
    EXPECT_EQ(entry_of(fns[MAX_TIMERS]), -1);
    // Removing an entry in the middle leaves a hole and doesn't lower nutim. The next registration
    // fills exactly that hole.
    EXPECT_EQ(remove_timer(fns[37]), 0);
    EXPECT_EQ(remove_timer(fns[37]), -1);
    EXPECT_EQ(exec_timer(fns[MAX_TIMERS], 10, 0), 0);
    EXPECT_EQ(entry_of(fns[MAX_TIMERS]), 37);
    EXPECT_EQ(nutim.load(), MAX_TIMERS);
    // With the hole filled the table is full again, so one more function is refused.
    EXPECT_EQ(exec_timer(fns[MAX_TIMERS + 1], 10, 0), -1);
}

TEST_F(RuntimeTimerTable, ConcurrentRegistrationsGetDistinctEntries)
{
    constexpr int THREADS_N = 4, EACH = 25;
    std::thread t[THREADS_N];
    for (int k = 0; k < THREADS_N; k++)
        t[k] = std::thread([k] {
            // k * EACH + i gives each thread its own range, for example 50 to 74 for thread 2, so
            // no function is registered twice. Two threads taking the same entry would show as a
            // low count or a missing function.
            for (int i = 0; i < EACH; i++) exec_timer(fns[static_cast<size_t>(k * EACH + i)], 10, 0);
        });
    for (auto& th : t) th.join();
    EXPECT_EQ(nutim.load(), THREADS_N * EACH);
    for (int i = 0; i < THREADS_N * EACH; i++) EXPECT_GE(entry_of(fns[static_cast<size_t>(i)]), 0) << i;
}

TEST_F(RuntimeTimerTable, LookupsOfUnknownFunction)
{
    EXPECT_EQ(suspend_timer(fns[5]), -1) << "empty table";
    ASSERT_EQ(exec_timer(fns[0], 10, 0), 0);
    EXPECT_EQ(suspend_timer(fns[5]), -1);
    EXPECT_EQ(resume_timer(fns[5]), -1);
    EXPECT_EQ(sleep_timer(fns[5], 10), -1);
    EXPECT_EQ(remove_timer(fns[5]), -1);
}

TEST_F(RuntimeTimerTable, OneShotCalledOnceThenFreed)
{
    ASSERT_EQ(exec_timer(fns[0], 0, 400), 0);
    // timer_serve() takes the time as an argument. Passing values around the stored due time tests
    // the schedule exactly and without waiting.
    uint32_t due = tim[0].due.load();
    timer_serve(TIMER_GENERAL, due - 1);
    EXPECT_EQ(calls[0].load(), 0);
    timer_serve(TIMER_SYSTEM, due);
    EXPECT_EQ(calls[0].load(), 0) << "other class";
    timer_serve(TIMER_GENERAL, due);
    EXPECT_EQ(calls[0].load(), 1);
    // A period of 0 marks a one-shot: its entry is released after the call, so a later pass finds
    // nothing to run.
    EXPECT_EQ(tim[0].fn.load(), nullptr);
    timer_serve(TIMER_GENERAL, due + 10);
    EXPECT_EQ(calls[0].load(), 1);
}

TEST_F(RuntimeTimerTable, PeriodicKeepsPhaseAndDropsLateActivations)
{
    ASSERT_EQ(exec_timer(fns[0], 10, 0), 0);
    uint32_t d = tim[0].due.load();
    timer_serve(TIMER_GENERAL, d);
    EXPECT_EQ(tim[0].due.load(), d + 10);
    timer_serve(TIMER_GENERAL, d + 15);  // late, but less than a period: phase kept
    EXPECT_EQ(tim[0].due.load(), d + 20);
    // The timer was due at d + 20, so this pass is 35 late. It makes one call and sets the next
    // due time to d + 55 + 10 = d + 65, instead of making up for the points at d + 30, d + 40 and
    // d + 50.
    timer_serve(TIMER_GENERAL, d + 55);  // late by more than a period: no burst
    EXPECT_EQ(tim[0].due.load(), d + 65u);
    EXPECT_EQ(calls[0].load(), 3);
    // One tick before the new due time nothing may run, so the count stays at 3.
    timer_serve(TIMER_GENERAL, d + 64);
    EXPECT_EQ(calls[0].load(), 3);
}

TEST_F(RuntimeTimerTable, SuspendResumeSleep)
{
    ASSERT_EQ(exec_timer(fns[0], 10, 0), 0);
    uint32_t d = tim[0].due.load();
    EXPECT_EQ(suspend_timer(fns[0]), 0);
    // A suspended timer is passed over without moving its due time, so the same d still triggers
    // the call after the resume.
    timer_serve(TIMER_GENERAL, d);
    EXPECT_EQ(calls[0].load(), 0);
    EXPECT_EQ(resume_timer(fns[0]), 0);
    timer_serve(TIMER_GENERAL, d);
    EXPECT_EQ(calls[0].load(), 1);
    EXPECT_EQ(sleep_timer(fns[0], 1000), 0);
    uint32_t later = tim[0].due.load();
    // The sleep counts from the current time, which is not before d since the timer was registered
    // with no delay. The next call is therefore at least 1000 after d.
    EXPECT_GE(static_cast<int32_t>(later - d), 1000);
    timer_serve(TIMER_GENERAL, later - 1);
    EXPECT_EQ(calls[0].load(), 1);
}

namespace {
std::atomic<int> rearm_calls{0};
void rearm_once()
{
    // fetch_add() returns the old value, so only the first call registers the function again; the
    // second one lets the timer end.
    if (rearm_calls.fetch_add(1) == 0) exec_timer(rearm_once, 0, 5);
}
std::atomic<int> self_remove_calls{0};
void remove_self()
{
    self_remove_calls.fetch_add(1);
    remove_timer(remove_self);
}
void suspend_self()
{
    suspend_timer(suspend_self);
}
}  // namespace

TEST_F(RuntimeTimerTable, CallbacksChangingTheirOwnTimer)
{
    // A one-shot that re-arms itself keeps its entry for the second call.
    ASSERT_EQ(exec_timer(rearm_once, 0, 0), 0);
    uint32_t d = tim[0].due.load();
    timer_serve(TIMER_GENERAL, d);
    // The pass must notice that the callback registered itself again, and must not free the entry
    // as it does for a finished one-shot.
    ASSERT_EQ(tim[0].fn.load(), rearm_once);
    timer_serve(TIMER_GENERAL, tim[0].due.load());
    EXPECT_EQ(rearm_calls.load(), 2);
    EXPECT_EQ(tim[0].fn.load(), nullptr);

    // A periodic timer removing itself frees its entry.
    ASSERT_EQ(exec_timer(remove_self, 10, 0), 0);
    int e = entry_of(remove_self);
    timer_serve(TIMER_GENERAL, tim[e].due.load());
    EXPECT_EQ(tim[e].fn.load(), nullptr);
    // The entry is already free and only its old due time is read here. Even well past that time
    // the removed function isn't called.
    timer_serve(TIMER_GENERAL, tim[e].due.load() + 100);
    EXPECT_EQ(self_remove_calls.load(), 1);

    // Suspending itself from inside has no lasting effect.
    ASSERT_EQ(exec_timer(suspend_self, 10, 0), 0);
    e = entry_of(suspend_self);
    timer_serve(TIMER_GENERAL, tim[e].due.load());
    // The pass sets the timer active again once the callback has returned, which overrides the
    // suspension made inside it.
    EXPECT_EQ(tim[e].active.load(), 1);
}

TEST_F(RuntimeTimerTable, SmallFunctionValuesAreNeverCalled)
{
    // An address this small can't be a real function. Calling it would crash the test, so getting
    // past the next pass is part of the check.
    ASSERT_EQ(exec_timer(reinterpret_cast<timer_fn>(200), 0, 0), 0);
    timer_serve(TIMER_GENERAL, tim[0].due.load());
    EXPECT_EQ(tim[0].fn.load(), nullptr);
}

TEST(RuntimeTimerThreads, OneShotFiresOnceAfterStartUp)
{
    // This test doesn't use the fixture, so no class is marked as started and the registration
    // below starts a real scheduler thread.
    unsigned start = _time(nullptr);
    // Static because the callback has to be a plain function pointer, so the lambda can't capture
    // anything.
    static std::atomic<unsigned> fired_at{0};
    ASSERT_EQ(exec_timer(
                  [] {
                      fired_at.store(_time(nullptr));
                      calls[0].fetch_add(1);
                  },
                  0, 400),
              0);
    EXPECT_EQ(TimerStarted[TIMER_GENERAL].load(), 1);
    EXPECT_NE(task_sub[TIMER_TASK[TIMER_GENERAL]].load(), 0u);
    while (calls[0].load() == 0 && _time(nullptr) - start < 10000) waitms(5);
    ASSERT_EQ(calls[0].load(), 1);
    // The delay is only 400 ms, but the new scheduler thread serves nothing in its first second.
    // The timer fires late, yet only once.
    EXPECT_GE(fired_at.load() - start, 1000u) << "not before the one-second start-up";
    waitms(100);
    EXPECT_EQ(calls[0].load(), 1);
    EXPECT_EQ(tim[0].fn.load(), nullptr);
    // The timers are stopped before the thread that serves them is removed.
    stop_timers();
    remove_task(static_cast<unsigned long>(TIMER_TASK[TIMER_GENERAL]));
}

TEST(RuntimeTimerThreads, EveryClassServedByItsThread)
{
    for (int k = 0; k < TIMER_CLASSES; k++) {
        // Chooses the signs so that timer k lands in class k: a negative period from TIMER_SYSTEM
        // upwards, a negative delay for the real-time and slow classes.
        int period = k >= TIMER_SYSTEM ? -5 : 5;
        int delay = (k == TIMER_REALTIME || k == TIMER_SLOW) ? -1 : 1;
        ASSERT_EQ(exec_timer(fns[static_cast<size_t>(k)], period, delay), 0);
    }
    unsigned start = _time(nullptr);
    auto all_called = [] {
        // Three calls show that a timer repeats; a single one could also come from a one-shot.
        for (int k = 0; k < TIMER_CLASSES; k++)
            if (calls[k].load() < 3) return false;
        return true;
    };
    while (!all_called() && _time(nullptr) - start < 10000) waitms(5);
    EXPECT_TRUE(all_called());
    for (int k = 0; k < TIMER_CLASSES; k++) EXPECT_NE(task_sub[TIMER_TASK[k]].load(), 0u) << k;
    Shutdown.store(1);
    for (int k = 0; k < TIMER_CLASSES; k++) remove_task(static_cast<unsigned long>(TIMER_TASK[k]));
}

TEST(RuntimePacing, EveryKeepsAGrid)
{
    // Makes this thread slot 0, so its deadline is the one kept in task_time[0].
    register_main_task(1);
    unsigned start = micro_timer();
    every(2, 0);
    // The first call sets up the deadline. Later deadlines are measured against this one.
    unsigned first = static_cast<unsigned>(task_time[0].load());
    for (int i = 0; i < 20; i++) every(2, 0);
    unsigned end = micro_timer();
    unsigned span = static_cast<unsigned>(task_time[0].load()) - first;
    // Twenty periods of 2 ms are 40000 us. A machine that stalls may add whole periods but no
    // fraction, so the remainder must be 0 even under load.
    EXPECT_EQ(span % 2000, 0u) << "no drift: every deadline on the grid";
    EXPECT_GE(span, 40000u);
    // The measured time may be up to one millisecond short of the 40 ms grid, which leaves room
    // for the unknown start of the first period.
    EXPECT_GE(end - start, 39000u);

    // A caller that falls behind skips the missed points instead of catching up.
    waitms(20);
    unsigned late = micro_timer();
    every(2, 0);
    unsigned after = micro_timer();
    unsigned dl = static_cast<unsigned>(task_time[0].load());
    // After missing about ten points the caller continues on the old grid; it doesn't start a new
    // one from the current time.
    EXPECT_EQ((dl - first) % 2000, 0u);
    EXPECT_GE(static_cast<int>(dl - late), 0) << "no missed point is served late";
    // The point before it had passed when every() looked (a moment between late and after,
    // however long the machine kept this thread waiting).
    EXPECT_LT(static_cast<int>(dl - 2000 - after), 0) << "waits for the next point only";
    everyUs(0, 0);  // no period: returns at once
}

TEST(RuntimeClocks, ReadingsAgree)
{
    unsigned out = 0;
    unsigned ms = _time(&out);
    EXPECT_EQ(out, ms);
    // Both clocks count milliseconds from nearly the same point. The second reading comes later,
    // so the unsigned difference is small and not negative.
    EXPECT_LE(_timer() - ms, 1000u);
    double f = ftime(0);
    EXPECT_GT(f, 0.0);
    reset_timer();
}

TEST(RuntimeSleeps, LastAtLeastTheirLength)
{
    // Only lower bounds are checked, since a loaded machine can stretch a sleep without limit.
    // Some bounds lie below the nominal length, and a bound of 0 only checks that the call
    // returns.
    struct {
        void (*sleep)(unsigned);
        unsigned arg, at_least_us;
    } const cases[] = {
        {[](unsigned v) { waitms(static_cast<int>(v)); }, 20, 20000},
        {[](unsigned v) { delayMs(static_cast<int>(v)); }, 1000, 1000000},
        {[](unsigned v) { delayUs(v); }, 1500, 1500},
        {[](unsigned v) { delayUs(v); }, 999001, 999000},
        {[](unsigned v) { _delayMs(v); }, 5, 5000},
        {[](unsigned v) { _delayUs(v); }, 300, 300},
        {[](unsigned v) { delayNs(v); }, 500, 0},
        {[](unsigned v) { delayNs(v); }, 20000, 13},
        {[](unsigned v) { delayNs(v); }, 3000000, 3000},
        {[](unsigned v) { delayNs(v); }, 30, 0},
    };
    for (const auto& c : cases) {
        unsigned t0 = micro_timer();
        c.sleep(c.arg);
        EXPECT_GE(micro_timer() - t0, c.at_least_us) << c.arg;
    }
    unsigned n0 = nano_timer();
    // Measured with the nanosecond clock, because 5 us is close to the resolution of
    // micro_timer(). The 32-bit value wraps about every 4.3 seconds, which the unsigned difference
    // absorbs.
    delayNs(5000);
    EXPECT_GE(nano_timer() - n0, 5000u);
}
