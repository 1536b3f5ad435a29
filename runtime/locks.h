// locks.h - the 100 numbered mutexes, the only mutual exclusion shared between subsystems
//
//   if (_p(LOCK_DIRECTORY)) { ...; _v(LOCK_DIRECTORY); }
//
// _p(n) locks mutex n (initialised on first use) and returns 1; 0 for n outside 0..99.
// _v(n) unlocks it and returns 1; 0 for n outside 0..99 or a mutex never taken.
// The mutexes are not recursive: _p twice on one thread blocks.
#pragma once

#include <pthread.h>
#include <atomic>

constexpr int MAX_LOCKS = 100;

// Lock numbers agreed between subsystems.
constexpr int LOCK_COM_PRINTF = 6;     // formatted output to a serial port
constexpr int LOCK_KEYBOARD = 13;      // on-screen keyboard state
constexpr int LOCK_DIRECTORY = 17;     // directory listing
constexpr int LOCK_TASK_CONTROL = 22;  // remove_task / suspend_task
constexpr int LOCK_CHDIR = 24;         // change of the current directory
constexpr int LOCK_RTC = 26;           // real-time clock date and time

extern pthread_mutex_t mutex_lock[MAX_LOCKS];
extern std::atomic<int> lock_init[MAX_LOCKS];  // 0 = not initialised yet

int _p(int n);
int _v(int n);
void lock();  // empty hooks
void unlock();
void stop_if_error();
