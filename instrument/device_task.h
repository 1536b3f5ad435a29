// device_task.h - the device task and its one-slot command mailbox.
//
//   exec_task_hidden(vna_task, 0, 0);    // or std::thread t(vna_task, nullptr)
//   vna_post_command(VNA_CMD_CONNECT);   // GUI side; refused while the task is busy
//   ... watch vna_state and vna_status ...
//   vna_post_command(VNA_CMD_EXIT);      // ends vna_task
//
// The task is the only user of the analyzer link. The GUI posts numbers and reads the
// globals; it never writes vna_state. An idle task sleeps until vna_post_command wakes it; a
// number stored into vna_command directly is taken within 20 ms.
#pragma once

#include <atomic>
#include <cstddef>

struct COM;

// Device states.
constexpr int VNA_STATE_DISCONNECTED = 0;
constexpr int VNA_STATE_CONNECTED = 1;
constexpr int VNA_STATE_BUSY = 2;
constexpr int VNA_STATE_ERROR = 3;

// Commands.
constexpr int VNA_CMD_CONNECT = 1;
constexpr int VNA_CMD_DISCONNECT = 2;
constexpr int VNA_CMD_CAL_OPEN = 3;
constexpr int VNA_CMD_CAL_SHORT = 4;
constexpr int VNA_CMD_CAL_LOAD = 5;
constexpr int VNA_CMD_CAL_ISOL = 6;
constexpr int VNA_CMD_CAL_THRU = 7;
constexpr int VNA_CMD_CAL_APPLY = 8;
constexpr int VNA_CMD_CAL_SAVE = 9;
constexpr int VNA_CMD_CAL_RECALL = 10;
constexpr int VNA_CMD_SCAN = 11;
constexpr int VNA_CMD_ABORT = 12;
constexpr int VNA_CMD_EXIT = 13;

constexpr size_t VNA_STATUS_SIZE = 128;

// The mailbox: 0 empty, else the command waiting.
extern std::atomic<int> vna_command;
extern std::atomic<int> vna_state;
// Set to stop a running sweep; each sweep clears it when it starts.
extern std::atomic<int> vna_abort;
// Number of mailbox commands the task has finished (a waiter sees its command end).
extern std::atomic<unsigned> vna_commands_done;
// The operator's one-line message. Written only through vna_set_status.
extern char vna_status[VNA_STATUS_SIZE];
// The analyzer's serial link (port record 3).
extern COM* vna_com;

// Writes vna_status (printf form; the text is cut at 127 characters).
void vna_set_status(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Copies vna_status for a reader on another thread.
void vna_get_status(char* dst, size_t size);

// Thread body (the runtime's task entry form): runs the mailbox loop until command 13.
void* vna_task(void* arg = nullptr);
void vna_post_command(int c);
int vna_connect_device();
void vna_disconnect_device();
void vna_capture(int c);
