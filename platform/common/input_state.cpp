// The input variables and the rules that turn pointer and key events into them.
#include "platform/input.h"

#include <chrono>
#include <thread>

#include "platform/touch.h"
#include "runtime/faults.h"

std::atomic<long> touch_x{0};
std::atomic<long> touch_y{0};
std::atomic<long> touch_premuto{0};
std::atomic<int> Premuto{0};
std::atomic<int> PremT{0};
std::atomic<unsigned char> _touch{1};
std::atomic<unsigned char> _doubleclick{0};
std::atomic<unsigned char> _tastiera{0};
std::atomic<unsigned char> tasti_on{0};
std::atomic<short> in_edit{0};

namespace {
// Presses made and presses the main thread has read, of the touch and of keys.
std::atomic<unsigned> touch_presses{0}, touch_presses_read{0};
std::atomic<unsigned> key_presses{0}, key_presses_read{0};
// Changes of touch_premuto by the event thread (odd while held); what input_touch last
// reported and the count it had read then. A release and the next press that both come while
// the main thread is busy elsewhere would otherwise read as one long touch, losing the tap.
std::atomic<unsigned> touch_changes{0}, touch_changes_seen{0};
std::atomic<bool> touch_reported_held{false};
// A press nobody read whose release went on when the latch ran out (the main thread stalled
// longer than that): its number and when it was released. The next reading soon after still
// reports it, once; an older one is stale and dropped.
std::atomic<unsigned> touch_unread_press{0};
std::atomic<long long> touch_unread_release_ms{0};

long long now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Event thread: holds a release back until its press was read (or the latch time is over).
void wait_until_read(const std::atomic<unsigned>& made, const std::atomic<unsigned>& read)
{
    for (int ms = 0; ms < INPUT_LATCH_MS && read.load() != made.load() && Shutdown.load() == 0; ++ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void update_position(int x, int y)
{
    touch_x.store(touch_map_x(x));
    touch_y.store(touch_map_y(y));
}
}  // namespace

long input_touch()
{
    const unsigned made = touch_presses.load();
    const unsigned changes = touch_changes.load();
    const unsigned unread = touch_unread_press.load();
    long held = touch_premuto.load();
    unsigned seen = changes, taken = made;
    if (touch_reported_held.load()) {
        // Held when last reported, and released and pressed again since: the release first.
        if (changes - touch_changes_seen.load() >= 2) held = 0;
    } else if (static_cast<int>(unread - touch_presses_read.load()) > 0 &&
               now_ms() - touch_unread_release_ms.load() <= INPUT_LATCH_MS) {
        held = 1;                             // the press the latch let go unread
        seen = changes - 1 - (changes & 1u);  // its release and a press since still to report
        taken = unread;                       // a press since holds its own release back
    }
    touch_changes_seen.store(seen);
    touch_reported_held.store(held != 0);
    if (held != 0) touch_presses_read.store(taken);
    return held;
}

void input_touch_taken()
{
    touch_presses_read.store(touch_presses.load());
}

int input_key()
{
    const unsigned made = key_presses.load();
    const int k = Premuto.load();
    if (k != 0) key_presses_read.store(made);
    return k;
}

void input_button_press(int x, int y)
{
    update_position(x, y);
    touch_presses.fetch_add(1);
    if ((touch_changes.load() & 1u) == 0) touch_changes.fetch_add(1);
    touch_premuto.store(1);
}

void input_button_release()
{
    wait_until_read(touch_presses, touch_presses_read);
    const unsigned made = touch_presses.load();
    if (touch_presses_read.load() != made) {
        touch_unread_release_ms.store(now_ms());
        touch_unread_press.store(made);
    }
    if ((touch_changes.load() & 1u) != 0) touch_changes.fetch_add(1);
    touch_premuto.store(0);
}

void input_motion(int x, int y)
{
    update_position(x, y);
}

int input_key_press(int k)
{
    k &= 0x7F;
    if (k < KEY_LOWEST) return 0;
    if (k == KEY_ESCAPE && tasti_on.load() == 0 && in_edit.load() == 0) Shutdown.fetch_add(1);
    _touch.store(1);
    PremT.store(KEY_HOLD_COUNT);
    key_presses.fetch_add(1);
    Premuto.store(k);
    _doubleclick.store(0);
    return 1;
}

void input_key_release()
{
    // Keys matter only to an entry or the keyboard; elsewhere nobody reads them.
    if (tasti_on.load() != 0 || in_edit.load() != 0) wait_until_read(key_presses, key_presses_read);
    Premuto.store(0);
}
