// The periodic logic task.
#include "app/logic_task.h"

#include "runtime/tasks.h"
#include "runtime/timers.h"

std::atomic<long> plc_loop{0};
std::atomic<int> is_running{0};
std::atomic<int> first_cycle{1};
std::atomic<std::uint32_t> ORA{0};

void start_cycle()
{
    ORA.store(_time());
}

void main_plc()
{
    start_cycle();
}

void* plc(void*)
{
    // A restart after stop_plc begins from these values again, while ORA keeps its last sample
    // until the first cycle.
    plc_loop.store(0);
    is_running.store(0);
    first_cycle.store(1);
    for (;;) {
        delayUs(PLC_CYCLE_US);
        main_plc();
        // Cleared before is_running is set, so a reader that sees is_running at 1 finds
        // first_cycle already 0.
        first_cycle.store(0);
        is_running.store(1);
        plc_loop.fetch_add(1);
    }
    return nullptr;
}

int start_plc()
{
    return exec_task(plc, 0, reinterpret_cast<void*>(PLC_TASK_ARGUMENT), 0, 0);
}

int stop_plc()
{
    return remove_task(plc);
}
