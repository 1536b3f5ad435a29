// Task table, hidden threads and the scheduling helpers of the calling thread.
#include "runtime/tasks.h"

#include "runtime/locks.h"
#include "runtime/timers.h"

#include <sched.h>
#include <sys/mman.h>
#include <time.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>

// Sanitizer builds (GCC and Clang spell the test differently).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUNTIME_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define RUNTIME_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define RUNTIME_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define RUNTIME_TSAN 1
#endif
#if defined(RUNTIME_ASAN)
#include <sanitizer/asan_interface.h>
#endif

std::atomic<unsigned long> task[MAX_TASKS];
std::atomic<unsigned long> task_sub[MAX_TASKS];
std::atomic<unsigned long> task_time[MAX_TASKS];
std::atomic<unsigned char> task_name[MAX_TASKS][TASK_NAME_SIZE];
std::atomic<unsigned char> task_status[MAX_TASKS];
std::atomic<int> max_thread_number{4};
std::atomic<unsigned long> THREADS[MAX_HIDDEN_THREADS];

namespace {

constexpr long PARK_STEP_NS = 200 * 1000;  // suspension polls every 200 us

// What the start trampoline of a slot runs; written before the thread is created.
struct TaskStart {
    task_fn fn;
    void* arg;
};
TaskStart task_start[MAX_TASKS];
// Where the slot's thread is: created but still in the thread start-up code (which may hold
// the allocator's locks: no signal may cut or park it there), running its entry function,
// or not (a task that returned cannot park any more).
constexpr unsigned char TASK_NOT_RUNNING = 0, TASK_STARTING = 1, TASK_IN_ENTRY = 2;
std::atomic<unsigned char> task_running[MAX_TASKS];

std::mutex exec_mutex;         // slot choice of exec_task
std::mutex hidden_mutex;       // THREADS bookkeeping (a thread is joined exactly once)
bool hidden_overflow = false;  // some hidden thread could not be remembered

void park_step()
{
    timespec ts{0, PARK_STEP_NS};
    nanosleep(&ts, nullptr);
}

unsigned long self_id()
{
    return static_cast<unsigned long>(pthread_self());
}

// Runs fn(arg).  A thread that is ended from outside (cancelled, or pthread_exit from the
// removal signal) leaves its frames poisoned in the address sanitizer's shadow; the cleanup
// clears them so the thread's own exit does not trip over them.
#if defined(RUNTIME_ASAN)
void unpoison_stack(void*)
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    void* base = nullptr;
    size_t size = 0;
    pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
    __asan_unpoison_memory_region(base, size);
}
void* run_entry(task_fn fn, void* arg)
{
    void* r = nullptr;
    pthread_cleanup_push(unpoison_stack, nullptr);
    r = fn(arg);
    pthread_cleanup_pop(0);
    return r;
}
#else
void* run_entry(task_fn fn, void* arg)
{
    return fn(arg);
}
#endif

// The part of a task's thread that a removal signal may cut.  Its own frame has no cleanups:
// the forced unwinding of pthread_exit, started at an arbitrary instruction, can only pass
// such frames (one with cleanups, cut between two calls, ends the program).
[[gnu::noinline]] void* task_body(void* p)
{
    int n = static_cast<int>(reinterpret_cast<intptr_t>(p));
    task_running[n].store(TASK_IN_ENTRY);
    void* r = task_start[n].fn(task_start[n].arg);
    // The thread's exit (key destructors, allocator) must not be cut by a removal signal:
    // from here on it is blocked, and remove_task only joins.
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
    task_running[n].store(TASK_NOT_RUNNING);
    return r;
}

void* task_trampoline(void* p)
{
    int n = static_cast<int>(reinterpret_cast<intptr_t>(p));
    // Stored here as well, so the task finds its own slot from its first instruction.
    task[n].store(self_id());
    return run_entry(task_body, p);
}

// Entry and argument of a hidden thread, handed from its creator to its trampoline.
struct HiddenStart {
    task_fn fn;
    void* arg;
    std::atomic<int> busy;
};
HiddenStart hidden_start[MAX_HIDDEN_THREADS];

void* hidden_trampoline(void* p)
{
    auto* s = static_cast<HiddenStart*>(p);
    task_fn fn = s->fn;
    void* arg = s->arg;
    s->busy.store(0);
    return run_entry(fn, arg);
}

void nop_handler(int) {}
void remove_handler(int)
{
    pthread_exit(nullptr);
}
// Sets the slot's suspended bit and waits until it is cleared.
void park(int n)
{
    task_status[n].fetch_or(TASK_SUSPENDED);
    while (task_status[n].load() & TASK_SUSPENDED) park_step();
}
void suspend_handler(int)
{
    park(NTask());
}

void set_usr1(void (*handler)(int))
{
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR1, &sa, nullptr);
}

// Slot of a task identifier: below MAX_TASKS a slot number, else an entry function
// searched in task_sub[first..]; -1 when there is none.
int resolve(unsigned long id, int first)
{
    if (id < static_cast<unsigned long>(MAX_TASKS)) return static_cast<int>(id);
    for (int i = first; i < MAX_TASKS; i++)
        if (task_sub[i].load() == id) return i;
    return -1;
}

// Creates a thread with explicit scheduling; when the system refuses the real-time policy
// or priority (no privileges), the thread is started under the default policy instead.
int create_thread(pthread_t* tid, size_t stack, int policy, int priority, task_fn fn, void* arg)
{
    for (int attempt = 0; attempt < 2; attempt++) {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, stack);
        pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
        sched_param sp{};
        sp.sched_priority = priority;
        pthread_attr_setschedpolicy(&attr, policy);
        pthread_attr_setschedparam(&attr, &sp);
        int r = pthread_create(tid, &attr, fn, arg);
        pthread_attr_destroy(&attr);
        if (r == 0) return 0;
        if ((r != EPERM && r != EINVAL) || (policy == SCHED_OTHER && priority == 0)) return r;
        policy = SCHED_OTHER;
        priority = 0;
    }
    return EPERM;
}

// Joins every remembered hidden thread that has ended.  Caller holds hidden_mutex.
void sweep_hidden()
{
    for (auto& t : THREADS) {
        unsigned long id = t.load();
        if (id != 0 && pthread_tryjoin_np(static_cast<pthread_t>(id), nullptr) == 0) t.store(0);
    }
}

// The first pthread_exit of a process loads the unwinder library, allocating memory.  Done
// once here, in ordinary context, so that a removal signal never has to.
void* exit_at_once(void*)
{
    pthread_exit(nullptr);
}
std::once_flag unwinder_loaded;
void load_unwinder()
{
    pthread_t t;
    if (pthread_create(&t, nullptr, exit_at_once, nullptr) == 0) pthread_join(t, nullptr);
}

}  // namespace

int NTask(unsigned long thread)
{
    int last = max_thread_number.load();
    if (last >= MAX_TASKS) last = MAX_TASKS - 1;
    for (int i = 0; i <= last; i++)
        if (task[i].load() == thread) return i;
    return 0;
}

int NTask()
{
    return NTask(self_id());
}

void register_main_task(unsigned long entry)
{
    task[0].store(self_id());
    task_sub[0].store(entry);
    task_running[0].store(TASK_IN_ENTRY);
}

void set_task_name(const char* name)
{
    int n = NTask();
    int i = 0;
    for (; name && name[i] && i < TASK_NAME_SIZE - 1; i++) task_name[n][i].store(static_cast<unsigned char>(name[i]));
    task_name[n][i].store(0);
}

int exec_task(task_fn fn, int n, void* arg, int priority, int policy)
{
    if (!fn || n < 0 || n >= MAX_TASKS) return 0;
    std::call_once(unwinder_loaded, load_unwinder);
    std::lock_guard<std::mutex> guard(exec_mutex);
    if (n == 0) {
        for (int i = 1; i < MAX_TASKS && n == 0; i++)
            if (task_sub[i].load() == 0) n = i;
        if (n == 0) return 0;
    }
    if (task_sub[n].load() != 0) return 0;
    task_time[n].store(0);
    task_status[n].store(0);
    task_start[n] = TaskStart{fn, arg ? arg : reinterpret_cast<void*>(static_cast<intptr_t>(n))};

    int pol = policy;
    int prio = 0;
    if (priority != 0) {
        pol = policy ? policy : SCHED_FIFO;
        prio = priority;
    }
    size_t stack = n <= TASK_BIG_STACK_LAST ? TASK_BIG_STACK : TASK_SMALL_STACK;
    if (n > max_thread_number.load()) max_thread_number.store(n);

    pthread_t tid;
    task_running[n].store(TASK_STARTING);  // before the thread exists, so a removal never misses it
    if (create_thread(&tid, stack, pol, prio, task_trampoline, reinterpret_cast<void*>(static_cast<intptr_t>(n))) !=
        0) {
        task_running[n].store(TASK_NOT_RUNNING);
        return 0;
    }
    task[n].store(static_cast<unsigned long>(tid));
    task_sub[n].store(reinterpret_cast<unsigned long>(fn));
    return n;
}

int remove_task(unsigned long id)
{
    if (id == 0) return 0;
    int n = resolve(id, 1);
    if (n < 0 || task[n].load() == 0) return 0;
    if (!_p(LOCK_TASK_CONTROL)) return 0;
    unsigned long tid = task[n].load();
    // Checked again under the lock: a concurrent removal may have joined it meanwhile.
    // A thread cannot join itself, so a task cannot remove itself.
    if (tid == 0 || tid == self_id()) {
        _v(LOCK_TASK_CONTROL);
        return 0;
    }
    set_usr1(remove_handler);
    // A parked task has SIGUSR1 blocked inside its handler: unpark it so the removal
    // signal is delivered as soon as the suspension handler returns.
    task_status[n].fetch_and(static_cast<unsigned char>(~TASK_SUSPENDED));
    while (task_running[n].load() == TASK_STARTING) park_step();
    if (task_running[n].load() == TASK_IN_ENTRY) pthread_kill(static_cast<pthread_t>(tid), SIGUSR1);
    pthread_join(static_cast<pthread_t>(tid), nullptr);
    set_usr1(nop_handler);
    // The slot is cleared before lock 22 is released: a removal waiting for the lock must
    // find it empty, not signal and join the thread just joined.
    task_running[n].store(TASK_NOT_RUNNING);
    task[n].store(0);
    task_time[n].store(0);
    task_sub[n].store(0);
    task_name[n][0].store(0);
    _v(LOCK_TASK_CONTROL);
    return 1;
}

int suspend_task(unsigned long id)
{
    int n = resolve(id, 0);
    if (n < 0 || task[n].load() == 0) return 0;
    if (!_p(LOCK_TASK_CONTROL)) return 0;
    unsigned long tid = task[n].load();
    if (tid == 0) {
        _v(LOCK_TASK_CONTROL);
        return 0;
    }
    if (tid == self_id()) {
        // Parks right here, without the signal: once lock 22 is released another operation
        // may install its own SIGUSR1 handler (a removal's would end this task).
        _v(LOCK_TASK_CONTROL);
        park(n);
        return 1;
    }
    set_usr1(suspend_handler);
    while (task_running[n].load() == TASK_STARTING) park_step();
    int sent = pthread_kill(static_cast<pthread_t>(tid), SIGUSR1);
    // A task whose entry function has returned can no longer park: do not wait for it.
    while (sent == 0 && task_running[n].load() != TASK_NOT_RUNNING && !(task_status[n].load() & TASK_SUSPENDED))
        park_step();
    set_usr1(nop_handler);
    _v(LOCK_TASK_CONTROL);
    return (task_status[n].load() & TASK_SUSPENDED) ? 1 : 0;
}

int resume_task(unsigned long id)
{
    int n = resolve(id, 0);
    if (n < 0 || task[n].load() == 0) return 0;
    task_status[n].fetch_and(static_cast<unsigned char>(~TASK_SUSPENDED));
    return 1;
}

unsigned long exec_task_hidden(task_fn fn, unsigned long arg, int priority)
{
    if (!fn) return 0;
    std::lock_guard<std::mutex> guard(hidden_mutex);
    sweep_hidden();
    int policy = SCHED_OTHER;
    int prio = 0;
    if (priority > 0) {
        policy = SCHED_FIFO;
        prio = priority;
    } else if (priority < 0) {
        policy = SCHED_IDLE;
    }
    HiddenStart* start = nullptr;
    for (auto& h : hidden_start)
        if (h.busy.load() == 0) {
            start = &h;
            break;
        }
    if (!start) return 0;
    start->fn = fn;
    start->arg = reinterpret_cast<void*>(arg);
    start->busy.store(1);
    pthread_t tid;
    if (create_thread(&tid, TASK_SMALL_STACK, policy, prio, hidden_trampoline, start) != 0) {
        start->busy.store(0);
        return 0;
    }
    unsigned long id = static_cast<unsigned long>(tid);
    bool stored = false;
    for (auto& t : THREADS)
        if (t.load() == 0) {
            t.store(id);
            stored = true;
            break;
        }
    if (!stored) hidden_overflow = true;
    return id;
}

int remove_task_hidden(unsigned long thread)
{
    if (thread == 0) return 0;
    bool known = false;
    {
        // Taken out of the list first, so that no sweep joins it a second time.
        std::lock_guard<std::mutex> guard(hidden_mutex);
        for (auto& t : THREADS)
            if (t.load() == thread) {
                t.store(0);
                known = true;
                break;
            }
        if (!known && !hidden_overflow) return ESRCH;  // ended and joined already
    }
    int r = pthread_cancel(static_cast<pthread_t>(thread));
    if (r == 0 || r == ESRCH) pthread_join(static_cast<pthread_t>(thread), nullptr);
    return r;
}

void garbage()
{
    std::lock_guard<std::mutex> guard(hidden_mutex);
    sweep_hidden();
}

int set_priority(int priority, int policy)
{
    sched_param sp{};
    sp.sched_priority = policy == SCHED_FIFO ? priority : 0;
    return pthread_setschedparam(pthread_self(), policy, &sp);
}

int lock_ram(int)
{
#if defined(RUNTIME_ASAN) || defined(RUNTIME_TSAN)
    // The sanitizers reserve terabytes of shadow memory; locking it would exhaust the
    // machine.  Sanitizer builds run unlocked.
    return 0;
#else
    // Pages are locked as they are first touched: the image cache is reserved at its full
    // 512 MiB and thread stacks at their full size, and locking them whole would make all of
    // it resident (about 600 MiB instead of the few MiB in use).
    return mlockall(MCL_CURRENT | MCL_ONFAULT) == 0 ? 0 : -1;
#endif
}

namespace {
int set_affinity_mask(unsigned mask)
{
    if (mask == 0) return EINVAL;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c = 0; c < 32; c++)
        if (mask & (1u << c)) CPU_SET(c, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
}
}  // namespace

int hard_realtime(int core)
{
    if (core < 0 || core >= 32) return EINVAL;  // the mask is one 32-bit word
    return set_affinity_mask(1u << core);
}

int use_cpu(int n)
{
    if (n < 0) return EINVAL;
    if (n <= 3) return set_affinity_mask(1u << n);
    return set_affinity_mask(static_cast<unsigned>(n % 10));
}

void _idle()
{
    delayUs(200);
}
