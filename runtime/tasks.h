// tasks.h - registered tasks, hidden threads, scheduling helpers
//
// Every thread of the program is started here.  Two kinds:
//   registered task  exec_task(fn, n, arg, prio, policy) -> slot n (1..999), 0 on failure.
//                    Found by slot number or entry function; remove_task / suspend_task /
//                    resume_task act on it from outside (through SIGUSR1).  NTask() tells a
//                    thread its own slot; every unregistered thread resolves to slot 0.
//   hidden thread    exec_task_hidden(fn, arg, prio) -> thread identifier; ended with
//                    remove_task_hidden(id) (cancel + join); ended ones are joined by garbage().
//
// remove_task ends the target wherever it is (pthread_exit from its SIGUSR1 handler), so a
// task should not be removed while it may hold a lock or be inside the allocator; a parked
// (suspended) task can be removed; a task cannot remove itself.  A task whose entry function
// returned keeps its slot until removed (and suspend_task then returns 0).
//
// Slot 0 is the main thread: the start-up sequence calls register_main_task(entry) once,
// before any other task is started.
//
// Stacks: slots 1..32 get 1 MiB, slots 33+ and hidden threads 64 KiB - keep large arrays
// off the stack in code that runs there.
//
// Real-time policy, priorities and memory locking need privileges.  When the system refuses
// them, threads are started with the default time-sharing policy instead and lock_ram just
// reports the error: the program carries on (Shutdown is never set for that).
//
// `Shutdown`, `pipe_errors` and `program_exit` live in runtime/faults.h.
#pragma once

#include <pthread.h>
#include <atomic>
#include <cstddef>

constexpr int MAX_TASKS = 1000;           // task numbers 0..999
constexpr int MAX_HIDDEN_THREADS = 1000;  // entries of THREADS
constexpr int TASK_NAME_SIZE = 80;        // 79 characters and the terminating zero
constexpr int TASK_BIG_STACK_LAST = 32;   // slots 1..32 get the big stack
constexpr size_t TASK_BIG_STACK = 1024 * 1024;
constexpr size_t TASK_SMALL_STACK = 64 * 1024;
constexpr unsigned char TASK_SUSPENDED = 1;  // bit 0 of task_status

using task_fn = void* (*)(void*);

// Task table (one entry per task number).  Identifiers are pthread_t values.
extern std::atomic<unsigned long> task[MAX_TASKS];       // thread identifier, 0 = no thread
extern std::atomic<unsigned long> task_sub[MAX_TASKS];   // entry function address, 0 = slot free
extern std::atomic<unsigned long> task_time[MAX_TASKS];  // pacing deadline, us (32-bit wrap), 0 = none
extern std::atomic<unsigned char> task_name[MAX_TASKS][TASK_NAME_SIZE];
extern std::atomic<unsigned char> task_status[MAX_TASKS];
extern std::atomic<int> max_thread_number;  // initially 4

// Hidden threads still to be joined; 0 = free entry.
extern std::atomic<unsigned long> THREADS[MAX_HIDDEN_THREADS];

// Registered tasks.  An id below 1000 is a slot number, 1000 or more an entry function address.
int exec_task(task_fn fn, int n, void* arg, int priority, int policy);
int remove_task(unsigned long id);
inline int remove_task(task_fn fn)
{
    return remove_task(reinterpret_cast<unsigned long>(fn));
}
int suspend_task(unsigned long id);
inline int suspend_task(task_fn fn)
{
    return suspend_task(reinterpret_cast<unsigned long>(fn));
}
int resume_task(unsigned long id);
inline int resume_task(task_fn fn)
{
    return resume_task(reinterpret_cast<unsigned long>(fn));
}

// Slot of the thread `thread` (default: the calling thread); 0 when it is not registered.
int NTask(unsigned long thread);
int NTask();

// Enters the calling thread as slot 0 with `entry` as its entry function.
void register_main_task(unsigned long entry);
// Writes the calling task's name into task_name[NTask()] (at most 79 characters).
void set_task_name(const char* name);

// Hidden threads.  priority 0 = time-sharing, > 0 = FIFO at that priority, < 0 = idle policy.
unsigned long exec_task_hidden(task_fn fn, unsigned long arg, int priority);
int remove_task_hidden(unsigned long thread);
void garbage();

// Scheduling helpers for the calling thread.
int set_priority(int priority, int policy);  // pthread_setschedparam result (0 = done)
int lock_ram(int ignored);                   // 0, or -1 when memory cannot be locked
int hard_realtime(int core);                 // restrict to one core; 0 = done
int use_cpu(int n);                          // 0..3: core n; 4+: n % 10 is the core mask
void _idle();                                // delayUs(200): the yield of polling loops
