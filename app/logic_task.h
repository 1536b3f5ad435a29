// logic_task.h — the periodic logic task: a registered task that runs one short logic cycle
// every millisecond for the whole run.
//
//   int n = start_plc();      // task number, 0 when no slot was free
//   ... ORA holds the millisecond clock of the current cycle ...
//   stop_plc();               // remove_task(plc): 1 when it was running
//
// The task writes only its own counters and ORA (all atomic: the GUI thread and tests read
// them). first_cycle is 1 during its first cycle, is_running 1 from the end of it on.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int PLC_TASK_ARGUMENT = 4;  // argument pointer handed to the task; plc ignores it
// One logic cycle a millisecond: a cycle only samples the millisecond clock into ORA, so a
// faster cycle (the framework's 200 µs idle) keeps ORA no more current and cost about 7 % of
// a core in wake-ups while the instrument sat idle.
constexpr unsigned PLC_CYCLE_US = 1000;

extern std::atomic<long> plc_loop;      // completed cycles
extern std::atomic<int> is_running;     // 1 once the first cycle completed
extern std::atomic<int> first_cycle;    // 1 during the first cycle
extern std::atomic<std::uint32_t> ORA;  // _time() at the start of the current cycle

void* plc(void* ignored);  // task body; never returns
int start_plc();
int stop_plc();
void main_plc();     // one cycle: start_cycle
void start_cycle();  // ORA = the millisecond clock
