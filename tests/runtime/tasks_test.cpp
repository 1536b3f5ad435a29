// Task table, hidden threads, numbered locks and core pinning, on real threads.
#include "runtime/tasks.h"
#include "runtime/faults.h"
#include "runtime/locks.h"
#include "runtime/timers.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <thread>

namespace {

// Limit for the waits in eventually() and soon(), in milliseconds. Only a condition that fails to
// come true takes this long.
constexpr unsigned DEADLINE_MS = 5000;

// Waits (generously) until cond() holds.
template <class F>
bool eventually(F cond)
{
    unsigned start = _time(nullptr);
    while (!cond()) {
        // The unsigned difference remains correct when the millisecond counter wraps between the
        // two readings.
        if (_time(nullptr) - start > DEADLINE_MS) return false;
        waitms(1);
    }
    return true;
}

// Filled in by record_and_spin() on its own thread. They keep the values of the last task that
// ran, so a test must wait for something that only its own task can produce, such as its slot
// number.
std::atomic<intptr_t> seen_arg{-1};
std::atomic<int> seen_policy{-1};
std::atomic<int> seen_slot{-1};
std::atomic<size_t> seen_stack{0};
std::atomic<long> counter{0};

void* record_and_spin(void* arg)
{
    seen_arg.store(reinterpret_cast<intptr_t>(arg));
    int policy;
    sched_param sp;
    pthread_getschedparam(pthread_self(), &policy, &sp);
    seen_policy.store(policy);
    // Stored after the argument and the policy: once a test sees the expected slot here, the other
    // two belong to the same task.
    seen_slot.store(NTask());
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    size_t size = 0;
    pthread_attr_getstacksize(&attr, &size);
    // pthread_getattr_np() allocates inside the attribute object, so it has to be destroyed again.
    pthread_attr_destroy(&attr);
    // Stored last, so a nonzero size means that all the values above have been recorded.
    seen_stack.store(size);
    for (;;) {
        counter.fetch_add(1);
        waitms(1);
    }
    return nullptr;
}

// Never ends by itself and makes no system call: only the removal signal stops it.
void* busy(void*)
{
    for (;;) counter.fetch_add(1);
    return nullptr;
}

// Sleeps forever and never allocates: safe to cut anywhere.
void* sleeps(void*)
{
    for (;;) waitms(1);
    return nullptr;
}

void* returns_at_once(void*)
{
    return nullptr;
}
void* not_a_task(void*)
{
    return nullptr;
}

size_t stack_of_slot(int n)
{
    // Cleared before the start; otherwise the size left by the previous task would end the wait at
    // once and be returned as the result.
    seen_stack.store(0);
    EXPECT_EQ(exec_task(record_and_spin, n, nullptr, 0, 0), n);
    EXPECT_TRUE(eventually([] { return seen_stack.load() != 0; }));
    size_t s = seen_stack.load();
    // Frees the slot again, so the same number can be measured or used later.
    EXPECT_EQ(remove_task(static_cast<unsigned long>(n)), 1);
    return s;
}

}  // namespace

TEST(RuntimeTasks, PicksFirstFreeSlotAndRefusesTakenOnes)
{
    // Slot number 0 asks exec_task() to choose. Slot 0 itself is not handed out, so the first free
    // one is 1.
    int n = exec_task(record_and_spin, 0, nullptr, 0, 0);
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(eventually([] { return seen_slot.load() == 1; }));
    EXPECT_EQ(seen_arg.load(), 1) << "a null argument passes the task number";
    EXPECT_EQ(seen_policy.load(), SCHED_OTHER);
    // The slot remembers the address of its entry function as a number, which is what lets
    // remove_task() and resume_task() find a task by function.
    EXPECT_EQ(task_sub[1].load(), reinterpret_cast<unsigned long>(&record_and_spin));

    // Explicit slot already taken: nothing started, the running task untouched.
    unsigned long tid = task[1].load();
    EXPECT_EQ(exec_task(busy, 1, nullptr, 0, 0), 0);
    EXPECT_EQ(task[1].load(), tid);
    long before = counter.load();
    EXPECT_TRUE(eventually([&] { return counter.load() > before; }));

    // Every slot 1..999 taken: no slot for n = 0.
    for (int i = 2; i < MAX_TASKS; i++) task_sub[i].store(1);
    EXPECT_EQ(exec_task(busy, 0, nullptr, 0, 0), 0);
    // The fake entries have no thread behind them, so they are cleared by hand instead of through
    // remove_task().
    for (int i = 2; i < MAX_TASKS; i++) task_sub[i].store(0);
    EXPECT_EQ(remove_task(1), 1);
}

TEST(RuntimeTasks, ArgumentAndRealtimeRequestFallsBackWhenRefused)
{
    // Static, so the address handed to the other thread doesn't depend on this stack frame.
    static int value = 7;
    EXPECT_EQ(exec_task(record_and_spin, 40, &value, 10, 0), 40);
    EXPECT_TRUE(eventually([] { return seen_slot.load() == 40; }));
    EXPECT_EQ(seen_arg.load(), reinterpret_cast<intptr_t>(&value));
    // SCHED_FIFO normally needs privileges. Without them the task must still start, under the
    // ordinary policy, so either result is accepted.
    EXPECT_TRUE(seen_policy.load() == SCHED_FIFO || seen_policy.load() == SCHED_OTHER);
    // Not an exact value, since an earlier test in the same process may have used a higher slot.
    EXPECT_GE(max_thread_number.load(), 40);
    EXPECT_EQ(remove_task(40), 1);
}

TEST(RuntimeTasks, StackSizeDependsOnSlotNumber)
{
    // 32 and 33 are the two sides of the limit: slot 32 still gets the big stack and slot 33 the
    // small one.
    EXPECT_EQ(stack_of_slot(32), TASK_BIG_STACK);
    EXPECT_EQ(stack_of_slot(33), TASK_SMALL_STACK);
    EXPECT_EQ(stack_of_slot(1), TASK_BIG_STACK);
}

TEST(RuntimeTasks, RemoveByNumberOrEntryFunctionAndReuseSlot)
{
    ASSERT_EQ(exec_task(busy, 5, nullptr, 0, 0), 5);
    EXPECT_EQ(remove_task(not_a_task), 0);
    // The UL suffix picks the overload that takes a number. A plain 0 would also convert to a null
    // function pointer and make the call ambiguous.
    EXPECT_EQ(remove_task(0UL), 0);
    EXPECT_EQ(remove_task(6UL), 0) << "empty slot";
    task_status[5].store(TASK_SUSPENDED);  // left over; the next start clears it
    // Removal by entry function clears both the thread id and the function address, so the same
    // call finds nothing the second time.
    EXPECT_EQ(remove_task(busy), 1);
    EXPECT_EQ(task[5].load(), 0u);
    EXPECT_EQ(task_sub[5].load(), 0u);
    EXPECT_EQ(remove_task(busy), 0);

    ASSERT_EQ(exec_task(record_and_spin, 5, nullptr, 0, 0), 5);
    // If the old flag survived the new start, the fresh task would be taken for a suspended one.
    EXPECT_EQ(task_status[5].load(), 0);
    EXPECT_TRUE(eventually([] { return seen_slot.load() == 5; }));
    EXPECT_EQ(remove_task(5), 1);
}

TEST(RuntimeTasks, ReturnedTaskKeepsSlotUntilRemoved)
{
    ASSERT_EQ(exec_task(returns_at_once, 9, nullptr, 0, 0), 9);
    // Time for the thread to run to its end. Nothing in the table announces that, since the slot
    // stays taken.
    waitms(50);
    EXPECT_NE(task_sub[9].load(), 0u);
    // The call has to give up and return 0 instead of waiting for a park that can't happen.
    EXPECT_EQ(suspend_task(9), 0) << "a task that has ended cannot park";
    EXPECT_EQ(remove_task(9), 1);
}

TEST(RuntimeTasks, SuspendParksAndResumeContinues)
{
    ASSERT_EQ(exec_task(record_and_spin, 3, nullptr, 0, 0), 3);
    EXPECT_TRUE(eventually([] { return counter.load() > 0; }));
    EXPECT_EQ(suspend_task(3), 1);
    EXPECT_TRUE(task_status[3].load() & TASK_SUSPENDED) << "returns only once parked";
    // Read after suspend_task() has returned, when the task is already parked. If it returned
    // earlier, one more increment could slip in and the comparison below would fail at random.
    long parked = counter.load();
    waitms(50);
    EXPECT_EQ(counter.load(), parked);
    // Resuming by entry function reaches the same slot as resuming by number.
    EXPECT_EQ(resume_task(record_and_spin), 1);
    EXPECT_TRUE(eventually([&] { return counter.load() > parked; }));
    EXPECT_EQ(resume_task(3), 1) << "not suspended: still 1";
    EXPECT_EQ(resume_task(not_a_task), 0);
    EXPECT_EQ(suspend_task(77), 0);

    // A parked task can still be removed.
    EXPECT_EQ(suspend_task(3), 1);
    EXPECT_EQ(remove_task(3), 1);
}

TEST(RuntimeTasks, RemovesBusyTask)
{
    ASSERT_EQ(exec_task(busy, 34, nullptr, 0, 0), 34);
    EXPECT_TRUE(eventually([] { return counter.load() > 1000; }));
    EXPECT_EQ(remove_task(34), 1);
    // Taken after the removal has returned. A thread that was merely told to stop would still
    // raise the counter during the pause below.
    long after = counter.load();
    waitms(20);
    EXPECT_EQ(counter.load(), after);
}

TEST(RuntimeTasks, UnregisteredThreadsAreSlotZero)
{
    register_main_task(0x1234);
    EXPECT_EQ(NTask(), 0);
    int other = -1;
    std::thread t([&] { other = NTask(); });
    // The join also makes the plain variable other safe to read here.
    t.join();
    EXPECT_EQ(other, 0);
    // An unknown thread id gives 0, the same answer as for the main thread, so 0 means "not in the
    // table" and doesn't identify a thread.
    EXPECT_EQ(NTask(12345UL), 0);
    set_task_name("main loop");
    EXPECT_EQ(task_name[0][0].load(), 'm');
}

namespace {
// Running total over the hidden threads: hidden_forever() adds 1 and hidden_ends() adds its
// argument.
std::atomic<int> hidden_runs{0};
void* hidden_forever(void*)
{
    hidden_runs.fetch_add(1);
    for (;;) waitms(1);
    return nullptr;
}
void* hidden_ends(void* arg)
{
    hidden_runs.fetch_add(static_cast<int>(reinterpret_cast<intptr_t>(arg)));
    return nullptr;
}
// Tells whether the table of hidden threads still holds this id, in other words whether it is
// still to be joined.
bool remembered(unsigned long id)
{
    for (auto& t : THREADS)
        if (t.load() == id) return true;
    return false;
}
}  // namespace

TEST(RuntimeHiddenThreads, CancelJoinAndSweep)
{
    // Returns 0 for id 0 as well as for a real removal, so the result alone doesn't show that a
    // thread was ended.
    EXPECT_EQ(remove_task_hidden(0), 0);
    unsigned long a = exec_task_hidden(hidden_forever, 0, 0);
    ASSERT_NE(a, 0u);
    EXPECT_TRUE(remembered(a));
    EXPECT_TRUE(eventually([] { return hidden_runs.load() == 1; }));
    EXPECT_EQ(remove_task_hidden(a), 0);
    EXPECT_FALSE(remembered(a));

    // The argument 10 brings the total from 1 to 11, which proves both that the thread ran and
    // that the argument arrived.
    unsigned long b = exec_task_hidden(hidden_ends, 10, -1);
    ASSERT_NE(b, 0u);
    EXPECT_TRUE(eventually([] { return hidden_runs.load() == 11; }));
    // The total rises before the thread has fully ended, so a single sweep could come too early.
    // It is repeated until the id has left the table.
    EXPECT_TRUE(eventually([&] {
        garbage();
        return !remembered(b);
    }));
    unsigned long c = exec_task_hidden(hidden_forever, 0, 5);  // FIFO when allowed
    ASSERT_NE(c, 0u);
    EXPECT_EQ(remove_task_hidden(c), 0);
}

TEST(RuntimeHiddenThreads, SmallStack)
{
    // The thread must still be alive while its attributes are read, so it runs a function that
    // doesn't return.
    unsigned long a = exec_task_hidden(sleeps, 0, 0);
    ASSERT_NE(a, 0u);
    pthread_attr_t attr;
    pthread_getattr_np(static_cast<pthread_t>(a), &attr);
    size_t size = 0;
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(size, TASK_SMALL_STACK);
    EXPECT_EQ(remove_task_hidden(a), 0);
}

TEST(RuntimeLocks, LimitsAndNonRecursion)
{
    // Numbers run from 0 to MAX_LOCKS - 1. Outside that range both calls return 0 and touch no
    // mutex.
    EXPECT_EQ(_p(MAX_LOCKS), 0);
    EXPECT_EQ(_p(-1), 0);
    EXPECT_EQ(_v(MAX_LOCKS), 0);
    EXPECT_EQ(_v(5), 0) << "never taken";
    EXPECT_EQ(_p(5), 1);
    // Uses trylock because a real second _p(5) on this thread would hang the test.
    EXPECT_EQ(pthread_mutex_trylock(&mutex_lock[5]), EBUSY) << "a second take would block";
    EXPECT_EQ(_v(5), 1);
    // Taking the mutex directly shows that _v(5) really released it. The direct unlock below then
    // balances this take.
    EXPECT_EQ(pthread_mutex_trylock(&mutex_lock[5]), 0);
    pthread_mutex_unlock(&mutex_lock[5]);
    lock();
    unlock();
    stop_if_error();
}

TEST(RuntimeLocks, MutualExclusionOnFirstUseFromManyThreads)
{
    // Deliberately not atomic: four threads of 20000 rounds add up to 80000 only if the lock keeps
    // the increments apart.
    long plain = 0;
    constexpr int THREADS_N = 4, ROUNDS = 20000;
    std::thread t[THREADS_N];
    for (auto& th : t)
        th = std::thread([&] {
            for (int i = 0; i < ROUNDS; i++) {
                // Nothing has used lock 42 before, so the four threads also compete for its first
                // use, where it must be set up once and not twice.
                _p(42);
                plain++;
                _v(42);
            }
        });
    for (auto& th : t) th.join();
    EXPECT_EQ(plain, static_cast<long>(THREADS_N) * ROUNDS);
}

TEST(RuntimeScheduling, CoreMasks)
{
    if (std::thread::hardware_concurrency() < 3) GTEST_SKIP() << "needs cores 0..2";
    // Pins a fresh thread and reads back its cores as a bit mask, so the test thread keeps its own
    // affinity. A refused pin gives mask 0.
    auto mask_after = [](int (*pin)(int), int arg) {
        unsigned mask = 0;
        std::thread t([&] {
            if (pin(arg) != 0) return;
            cpu_set_t set;
            pthread_getaffinity_np(pthread_self(), sizeof set, &set);
            for (int c = 0; c < 32; c++)
                if (CPU_ISSET(c, &set)) mask |= 1u << c;
        });
        t.join();
        return mask;
    };
    // Bit n stands for core n: 0x4 is core 2 alone, 0x3 is cores 0 and 1, and 0x5 is cores 0 and
    // 2. The arguments 13 and 5 therefore select pairs, not a core with that number.
    EXPECT_EQ(mask_after(use_cpu, 2), 0x4u);
    EXPECT_EQ(mask_after(use_cpu, 0), 0x1u);
    EXPECT_EQ(mask_after(use_cpu, 13), 0x3u);
    EXPECT_EQ(mask_after(use_cpu, 5), 0x5u);
    EXPECT_EQ(mask_after(hard_realtime, 1), 0x2u);
    EXPECT_NE(use_cpu(10), 0) << "empty mask";
    EXPECT_NE(hard_realtime(40), 0);
}

TEST(RuntimeScheduling, PriorityAndMemoryLockingNeverStopTheProgram)
{
    // Run on a thread of its own, so a changed policy or priority ends with it.
    std::thread t([] {
        set_priority(50, SCHED_FIFO);  // refused without privileges: fine either way
        EXPECT_EQ(set_priority(0, SCHED_OTHER), 0);
        lock_ram(0);
    });
    t.join();
    // A refused priority or memory lock must not be treated as a fatal fault that asks the program
    // to stop.
    EXPECT_EQ(Shutdown.load(), 0);
    _idle();
}

TEST(RuntimeTasks, ConcurrentStartsGetDistinctSlots)
{
    constexpr int STARTERS = 8;
    int got[STARTERS] = {};
    std::thread t[STARTERS];
    // Tasks that return at once keep their slots all the same, and their removal only joins.
    for (int i = 0; i < STARTERS; i++)
        t[i] = std::thread([&, i] { got[i] = exec_task(returns_at_once, 0, nullptr, 0, 0); });
    for (auto& th : t) th.join();
    bool seen[MAX_TASKS] = {};
    for (int n : got) {
        // Has to be fatal: a refused start gives 0, and only real slot numbers may be used as an
        // index into seen.
        ASSERT_GT(n, 0);
        EXPECT_FALSE(seen[n]) << "slot " << n << " handed out twice";
        seen[n] = true;
    }
    for (int n : got) EXPECT_EQ(remove_task(static_cast<unsigned long>(n)), 1);
}

TEST(RuntimeTasks, ConcurrentRemovalsOfOneTaskSucceedOnce)
{
    // Two threads remove the same task at once: exactly one of them ends and joins it.
    constexpr int ROUNDS = 3000;
    int doubled = 0;
    for (int round = 0; round < ROUNDS && doubled == 0; round++) {
        // Slot 7 is asked for by number in each round, so this also fails if the removals of the
        // previous round left it taken.
        ASSERT_EQ(exec_task(sleeps, 7, nullptr, 0, 0), 7) << "round " << round;
        std::atomic<int> go{0};
        int r[2] = {};
        std::thread a([&] {
            // Both threads spin here until go is set, which makes the two removals start as close
            // together as possible.
            while (!go.load()) {}
            r[0] = remove_task(7UL);
        });
        std::thread b([&] {
            while (!go.load()) {}
            r[1] = remove_task(7UL);
        });
        go.store(1);
        a.join();
        b.join();
        // The sum must be exactly 1: 2 means that both claimed the removal, 0 that neither did.
        // round + 1 is stored so that 0 can stand for "no such round".
        if (r[0] + r[1] != 1) doubled = round + 1;
    }
    EXPECT_EQ(doubled, 0) << "both removals reported success in round " << doubled - 1;
}

TEST(RuntimeTasks, RemovalRightAfterStart)
{
    // The removal may land while the new thread is still in its start-up code: it must wait
    // for the entry function, not cut the thread where it may hold the allocator's locks.
    // The remover is a fresh thread each time, so that both threads start up together.
    for (int round = 0; round < 3000; round++) {
        ASSERT_EQ(exec_task(sleeps, 8, nullptr, 0, 0), 8) << "round " << round;
        int removed = 0;
        std::thread remover([&] { removed = remove_task(8UL); });
        // After the join, removed can be read without further synchronization.
        remover.join();
        ASSERT_EQ(removed, 1) << "round " << round;
    }
}

namespace {
// Goes up when suspend_task() returns, that is, after a resume and not on parking.
std::atomic<long> self_parks{0};
void* parks_itself(void*)
{
    for (;;) {
        // The task looks up its own slot, so the call parks the calling thread and returns only
        // after another thread has resumed it.
        suspend_task(static_cast<unsigned long>(NTask()));
        self_parks.fetch_add(1);
    }
    return nullptr;
}
// Like eventually(), polling finely: for loops of many short rounds.
template <class F>
bool soon(F cond)
{
    unsigned start = _time(nullptr);
    while (!cond()) {
        if (_time(nullptr) - start > DEADLINE_MS) return false;
        // Each of the 2000 rounds waits twice. With steps of a millisecond that could add up to 4
        // seconds of pure sleeping.
        delayUs(20);
    }
    return true;
}
}  // namespace

TEST(RuntimeTasks, SelfSuspensionSurvivesOtherTaskControl)
{
    // A task parks itself again and again while another thread starts and removes tasks:
    // the removals' signal handler must never reach the self-parking task.
    ASSERT_EQ(exec_task(parks_itself, 5, nullptr, 0, 0), 5);
    std::atomic<bool> stop{false};
    // Keeps starting and removing a task in slot 9, so removal signals are sent all the while slot
    // 5 parks and wakes.
    std::thread churn([&] {
        while (!stop.load())
            if (exec_task(sleeps, 9, nullptr, 0, 0) == 9) remove_task(9UL);
    });
    int round = 0;
    for (; round < 2000; round++) {
        // The resume must not come before the park: it would report success without waking
        // anything, and the task would then park with nobody to resume it. A failed wait breaks
        // out instead of returning, so that the churn thread is still stopped and joined.
        if (!soon([] { return (task_status[5].load() & TASK_SUSPENDED) != 0; })) break;
        // Read while the task is parked, so the counter can't move before the resume below.
        long before = self_parks.load();
        EXPECT_EQ(resume_task(5UL), 1);
        if (!soon([&] { return self_parks.load() > before; })) break;
    }
    stop.store(true);
    churn.join();
    // Only a loop that ran through reaches 2000; an early break leaves the number of the round
    // that got stuck.
    EXPECT_EQ(round, 2000) << "the self-parking task stopped in round " << round;
    EXPECT_EQ(remove_task(5UL), 1) << "a self-parked task can be removed";
}
