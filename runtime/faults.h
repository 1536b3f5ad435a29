// faults.h - fatal-signal handlers, program termination, shutdown flags
//
//   install_fault_handlers();          // start-up: all of the error_* groups below
//   fb_close_notice_hook = my_drawer;  // display layer: draws the termination notice
//   fb_close(1);                       // shows "task terminated\n  by operator", exits 0
//
// fb_close(type) sets program_exit, hands the code and its notice text to
// fb_close_notice_hook (when set; the hook draws, presents and waits its 1000 ms), waits
// 200 ms for type 0, and ends the process with status 0.  The hook runs under a watchdog:
// if it has not returned after FB_CLOSE_TIMEOUT_MS the process ends anyway, with status 0.
// A second fault while closing ends the process at once.
//
// SIGPIPE is only counted in pipe_errors; the program goes on.
#pragma once

#include <atomic>
#include <csignal>

// Non-zero asks every loop that watches it (page loop, timer threads) to end.
extern std::atomic<int> Shutdown;
extern std::atomic<unsigned int> pipe_errors;  // broken-pipe signals received
extern std::atomic<int> program_exit;          // 1 once termination has begun

using fb_notice_fn = void (*)(int type, const char* notice);
extern std::atomic<fb_notice_fn> fb_close_notice_hook;

constexpr int FB_CLOSE_TIMEOUT_MS = 1500;

// Notice text of a termination code: null for 0, the killed text for 6 and above.
const char* fb_close_notice(int type);
[[noreturn]] void fb_close(int type);

// Signal handlers (three-argument form).
void segfault_sigaction(int sig, siginfo_t* info, void* ctx);        // SIGSEGV -> fb_close(2)
void floating_point_sigaction(int sig, siginfo_t* info, void* ctx);  // SIGFPE, SIGILL -> 3
void abort_sigaction(int sig, siginfo_t* info, void* ctx);           // SIGABRT -> 4
void term_sigaction(int sig, siginfo_t* info, void* ctx);            // SIGTERM -> 6
void segpipe_sigaction(int sig, siginfo_t* info, void* ctx);         // SIGPIPE: counted

void error_sgmentation_fault();
void error_floating_point();
void error_abort();
void error_term();
void error_pipe();
void install_fault_handlers();
