// Numbered mutexes, initialised on first use and never destroyed.
#include "runtime/locks.h"

pthread_mutex_t mutex_lock[MAX_LOCKS];
std::atomic<int> lock_init[MAX_LOCKS];

namespace {
// lock_init states: 0 untouched, 1 being initialised by some thread, 2 ready.
constexpr int LOCK_INITIALISING = 1;
constexpr int LOCK_READY = 2;

bool valid(int n)
{
    return n >= 0 && n < MAX_LOCKS;
}

// Two threads may take a fresh lock at once: exactly one initialises it, the other waits.
bool ensure_init(int n)
{
    int state = lock_init[n].load();
    while (state != LOCK_READY) {
        if (state == 0 && lock_init[n].compare_exchange_weak(state, LOCK_INITIALISING)) {
            if (pthread_mutex_init(&mutex_lock[n], nullptr) != 0) {
                lock_init[n].store(0);
                return false;
            }
            lock_init[n].store(LOCK_READY);
            return true;
        }
        state = lock_init[n].load();
    }
    return true;
}
}  // namespace

int _p(int n)
{
    if (!valid(n) || !ensure_init(n)) return 0;
    pthread_mutex_lock(&mutex_lock[n]);
    return 1;
}

int _v(int n)
{
    if (!valid(n) || lock_init[n].load() != LOCK_READY) return 0;
    pthread_mutex_unlock(&mutex_lock[n]);
    return 1;
}

void lock() {}
void unlock() {}
void stop_if_error() {}
