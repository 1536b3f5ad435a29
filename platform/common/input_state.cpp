// The input variables and the rules that turn pointer and key events into them.
#include "platform/input.h"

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
void update_position(int x, int y)
{
    touch_x.store(touch_map_x(x));
    touch_y.store(touch_map_y(y));
}
}  // namespace

void input_button_press(int x, int y)
{
    touch_premuto.store(1);
    update_position(x, y);
}

void input_button_release()
{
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
    Premuto.store(k);
    PremT.store(KEY_HOLD_COUNT);
    _doubleclick.store(0);
    return 1;
}

void input_key_release()
{
    Premuto.store(0);
}
