// The device task: one mailbox slot, one command at a time, the only user of the link.
#include "instrument/device_task.h"

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "instrument/cal_file.h"
#include "instrument/calibration.h"
#include "instrument/protocol.h"
#include "instrument/sweep.h"
#include "runtime/serial.h"

std::atomic<int> vna_command{0};
std::atomic<int> vna_state{VNA_STATE_DISCONNECTED};
std::atomic<int> vna_abort{0};
std::atomic<unsigned> vna_commands_done{0};
char vna_status[VNA_STATUS_SIZE] = "Not connected";
COM* vna_com = &com3;

namespace {

// The status text has two writers (task, and the GUI refusing a post) and readers on any
// thread: writers take a spin flag, and a sequence count lets vna_get_status copy a whole text.
std::atomic_flag status_writer = ATOMIC_FLAG_INIT;
std::atomic<unsigned> status_seq{0};

// The idle task sleeps until a command is posted instead of looking every millisecond (a
// thousand wake-ups a second cost an idle program about 1.5 % of a core): a posted command
// starts at once. A number stored into the mailbox directly is still seen within this:
constexpr int MAILBOX_LOOK_MS = 20;
struct mailbox_wake {
    std::mutex m;  // held to store a command and to decide to sleep: no wake-up lost
    std::condition_variable posted;
};

// Never destroyed: the task may still be waiting while the process's statics are torn down.
mailbox_wake& mailbox()
{
    static mailbox_wake* const w = new mailbox_wake;
    return *w;
}

void wait_for_command()
{
    mailbox_wake& w = mailbox();
    std::unique_lock<std::mutex> lock(w.m);
    w.posted.wait_for(lock, std::chrono::milliseconds(MAILBOX_LOOK_MS), [] { return vna_command.load() != 0; });
}

bool link_open()
{
    return vna_com->open != 0;
}

struct Standard {
    const char* name;
    VNA_COMPLEX* array;
    int channel;
    std::atomic<int>* flag;
};

// Commands 3..7 in order.
const Standard standards[] = {
    {"OPEN", cal_open, 11, &have_open},      {"SHORT", cal_short, 11, &have_short}, {"LOAD", cal_load, 11, &have_load},
    {"ISOLATION", cal_isol, 21, &have_isol}, {"THRU", cal_thru, 21, &have_thru},
};

}  // namespace

void vna_set_status(const char* fmt, ...)
{
    char text[VNA_STATUS_SIZE];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    const size_t n = strlen(text);

    while (status_writer.test_and_set(std::memory_order_acquire)) {}
    // The characters are stored with release, so a reader that sees one of them also sees the
    // odd count before it and retries.
    status_seq.fetch_add(1, std::memory_order_relaxed);
    for (size_t i = 0; i <= n; i++) std::atomic_ref<char>(vna_status[i]).store(text[i], std::memory_order_release);
    status_seq.fetch_add(1, std::memory_order_release);
    status_writer.clear(std::memory_order_release);
}

void vna_get_status(char* dst, size_t size)
{
    if (size == 0) return;
    for (;;) {
        const unsigned s1 = status_seq.load(std::memory_order_acquire);
        if (s1 & 1u) continue;
        size_t i = 0;
        for (; i + 1 < size && i + 1 < VNA_STATUS_SIZE; i++) {
            // Acquire: the count read below is not taken before the characters.
            const char ch = std::atomic_ref<char>(vna_status[i]).load(std::memory_order_acquire);
            if (ch == 0) break;
            dst[i] = ch;
        }
        dst[i] = 0;
        if (status_seq.load(std::memory_order_relaxed) == s1) return;
    }
}

void vna_post_command(int c)
{
    if (c == VNA_CMD_ABORT) {
        vna_abort = 1;
        return;
    }
    if (vna_command != 0 || vna_state == VNA_STATE_BUSY) {
        vna_set_status("Command ignored: VNA busy");
        return;
    }
    // A command that sweeps rewrites the measurement arrays: they stop being published before
    // the task can start, so a reader on this thread never reads them while they change.
    if (c == VNA_CMD_SCAN || (c >= VNA_CMD_CAL_OPEN && c <= VNA_CMD_CAL_THRU))
        vna_data_valid.store(0, std::memory_order_release);
    mailbox_wake& w = mailbox();
    {
        std::lock_guard<std::mutex> guard(w.m);
        vna_command = c;
    }
    w.posted.notify_one();
}

void vna_disconnect_device()
{
    if (link_open()) com_close(vna_com);
    vna_set_status("Not connected");
    vna_state = VNA_STATE_DISCONNECTED;
}

int vna_connect_device()
{
    vna_state = VNA_STATE_BUSY;
    vna_set_status("Opening port...");
    // A connect runs only in states 0 and 3; a record still open then (a failed recall keeps
    // the link) belongs to no connection, and is opened anew rather than reported.
    if (link_open()) com_close(vna_com);
    if (com_open(vna_com, VNA_LINK_BAUD) < 0) {
        vna_set_status("Port open error");
        com_close(vna_com);
        vna_state = VNA_STATE_ERROR;
        return 0;
    }
    protocol_mode(vna_com, 0);
    // Answers to an earlier session's requests may still be on their way. (A device that
    // could not be opened has nothing to receive: its handshake fails at once.)
    if (link_open()) vna_drain_rx(VNA_CONNECT_QUIET_MS, VNA_DRAIN_LIMIT_MS);
    if (vna_indicate() == VNA_INDICATE_ANSWER) {
        vna_set_status("Quesmar connected");
        vna_state = VNA_STATE_CONNECTED;
        return 1;
    }
    com_close(vna_com);
    vna_set_status("Quesmar not responding");
    vna_state = VNA_STATE_ERROR;
    return 0;
}

void vna_capture(int c)
{
    if (c < VNA_CMD_CAL_OPEN || c > VNA_CMD_CAL_THRU) return;
    const Standard& s = standards[c - VNA_CMD_CAL_OPEN];
    if (c == VNA_CMD_CAL_OPEN) vna_clear_calibration();
    vna_set_status("Acquisition %s...", s.name);
    if (!vna_scan_raw()) return;
    vna_copy_standard(s.array, s.channel);
    *s.flag = 1;
    vna_set_status("%s acquised", s.name);
}

namespace {

// Commands that need a connected analyzer (3 to 8, 11 and unknown numbers).
void run_connected_command(int c)
{
    if (vna_state != VNA_STATE_CONNECTED) {
        vna_set_status("Connect Quesmar first");
        return;
    }
    vna_state = VNA_STATE_BUSY;
    if (c == VNA_CMD_SCAN) {
        vna_set_status("Scanning...");
        if (vna_scan_raw()) vna_set_status("Scan completed");
    } else if (c >= VNA_CMD_CAL_OPEN && c <= VNA_CMD_CAL_THRU) {
        vna_capture(c);
    } else if (c == VNA_CMD_CAL_APPLY) {
        vna_compute_calibration();
    }
    vna_state = link_open() ? VNA_STATE_CONNECTED : VNA_STATE_ERROR;
}

}  // namespace

void* vna_task(void*)
{
    for (;;) {
        int c;
        while ((c = vna_command.load()) == 0) wait_for_command();
        vna_command = 0;
        switch (c) {
            case VNA_CMD_ABORT:
                vna_abort = 1;
                break;
            case VNA_CMD_EXIT:
                vna_disconnect_device();
                vna_commands_done.fetch_add(1);
                return nullptr;
            case VNA_CMD_CONNECT:
                if (vna_state == VNA_STATE_DISCONNECTED || vna_state == VNA_STATE_ERROR) vna_connect_device();
                break;
            case VNA_CMD_DISCONNECT:
                vna_disconnect_device();
                break;
            case VNA_CMD_CAL_RECALL: {
                vna_state = VNA_STATE_BUSY;
                const int ok = vna_load_calibration(vna_cal_file);
                vna_state = !ok ? VNA_STATE_ERROR : link_open() ? VNA_STATE_CONNECTED : VNA_STATE_DISCONNECTED;
                break;
            }
            case VNA_CMD_CAL_SAVE:
                vna_state = VNA_STATE_BUSY;
                vna_save_calibration();
                vna_state = link_open() ? VNA_STATE_CONNECTED : VNA_STATE_DISCONNECTED;
                break;
            default:
                run_connected_command(c);
                break;
        }
        vna_commands_done.fetch_add(1);
    }
}
