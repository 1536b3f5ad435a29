// Fatal-signal handlers and the end of the program.
#include "runtime/faults.h"

#include <pthread.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>
#include <array>
#include <cstdio>

std::atomic<int> Shutdown;
std::atomic<unsigned int> pipe_errors;
std::atomic<int> program_exit;
std::atomic<fb_notice_fn> fb_close_notice_hook;

namespace {

constexpr int FB_CLOSE_KILLED = 6;
constexpr std::array<const char*, FB_CLOSE_KILLED + 1> notices = {
    nullptr,
    "task terminated\n  by operator",
    "task terminated\n segmnt fault",
    "task terminated\nF.P. Exception",
    "task terminated\n   (Aborted ) ",
    "task terminated\n broken pipe  ",
    "task terminated\n   (Killed)   ",
};
constexpr long QUIET_EXIT_WAIT_NS = 200L * 1000 * 1000;

// Thread that is ending the program (0 = none yet).
std::atomic<unsigned long> closing_thread;

void watchdog_expired(int)
{
    _exit(0);
}

// The notice is drawn from inside a fault handler, where the display or the drawing code
// may be the very thing that broke: whatever happens, the process ends after the time-out.
void arm_watchdog()
{
    struct sigaction sa {};
    sa.sa_handler = watchdog_expired;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGALRM, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    itimerval it{};
    it.it_value.tv_sec = FB_CLOSE_TIMEOUT_MS / 1000;
    it.it_value.tv_usec = (FB_CLOSE_TIMEOUT_MS % 1000) * 1000;
    setitimer(ITIMER_REAL, &it, nullptr);
}

void install(int sig, void (*handler)(int, siginfo_t*, void*), int extra_flags)
{
    struct sigaction sa {};
    sa.sa_sigaction = handler;
    sa.sa_flags = SA_SIGINFO | extra_flags;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// A fault inside the notice drawing re-enters its handler (not deferred) and ends at once.
constexpr int FATAL_FLAGS = SA_NODEFER;

}  // namespace

const char* fb_close_notice(int type)
{
    if (type == 0) return nullptr;
    if (type < 0 || type > FB_CLOSE_KILLED) type = FB_CLOSE_KILLED;
    return notices[type];
}

void fb_close(int type)
{
    unsigned long self = static_cast<unsigned long>(pthread_self());
    unsigned long expected = 0;
    if (!closing_thread.compare_exchange_strong(expected, self)) {
        if (expected == self) _exit(0);  // fault while closing
        for (;;) pause();                // another thread is closing; its watchdog ends us
    }
    program_exit.store(1);
    arm_watchdog();
    if (type != 0) {
        fb_notice_fn hook = fb_close_notice_hook.load();
        if (hook) hook(type, fb_close_notice(type));
    } else {
        timespec ts{0, QUIET_EXIT_WAIT_NS};
        nanosleep(&ts, nullptr);
    }
    fflush(nullptr);  // still under the watchdog, should a stream lock be held by the fault
    _exit(0);
}

void segfault_sigaction(int, siginfo_t*, void*)
{
    fb_close(2);
}
void floating_point_sigaction(int, siginfo_t*, void*)
{
    fb_close(3);
}
void abort_sigaction(int, siginfo_t*, void*)
{
    fb_close(4);
}
void term_sigaction(int, siginfo_t*, void*)
{
    fb_close(FB_CLOSE_KILLED);
}
void segpipe_sigaction(int, siginfo_t*, void*)
{
    pipe_errors.fetch_add(1);
}

void error_sgmentation_fault()
{
    install(SIGSEGV, segfault_sigaction, FATAL_FLAGS);
}
void error_floating_point()
{
    install(SIGFPE, floating_point_sigaction, FATAL_FLAGS);
    install(SIGILL, floating_point_sigaction, FATAL_FLAGS);
}
void error_abort()
{
    install(SIGABRT, abort_sigaction, FATAL_FLAGS);
}
void error_term()
{
    install(SIGTERM, term_sigaction, FATAL_FLAGS);
    install(SIGKILL, term_sigaction, FATAL_FLAGS);  // refused by the system
    install(SIGSTOP, term_sigaction, FATAL_FLAGS);  // refused by the system
}
void error_pipe()
{
    install(SIGPIPE, segpipe_sigaction, 0);
}

void install_fault_handlers()
{
    error_sgmentation_fault();
    error_floating_point();
    error_abort();
    error_term();
    error_pipe();
}
