// test_support.h - real parts for the instrument and vna-cli tests.
//
//   (eventually, TempDir, open_pty and reset_sweep_settings come from tests/support/)
//   SimProcess sim({"--sequence", "open,short"}); // spawns vna-sim, reads its pty path
//   PtyTap tap(sim.port());                       // host <-> sim relay recording host bytes
//   PtyPeer peer(handler);                        // a scripted analyzer of the test's own
//   peer.hang_up();                               // its line goes away for good
//   DeviceTask task;                              // vna_task on a thread; task.run(cmd)
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "instrument/vna_quesmar.h"
#include "runtime/serial.h"
#include "support/eventually.h"
#include "support/pty.h"
#include "support/sweep_settings.h"
#include "support/temp_dir.h"

extern char** environ;

namespace test {

inline std::string status_text()
{
    char t[VNA_STATUS_SIZE];
    vna_get_status(t, sizeof t);
    return t;
}

#ifdef VNA_SIM_PATH
// The vna-sim program, spawned with its options; the first stdout line is the pty path.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args)
    {
        int out[2], in[2];
        if (pipe(out) != 0 || pipe(in) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        std::vector<char*> argv;
        std::string prog = VNA_SIM_PATH;
        argv.push_back(prog.data());
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, prog.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        close(in[0]);
        stdin_ = in[1];  // kept open: vna-sim reads commands from it while it serves
        stdout_ = fdopen(out[0], "r");
        char line[512] = "";
        struct pollfd p = {out[0], POLLIN, 0};
        if (pid_ > 0 && poll(&p, 1, 20000) > 0 && fgets(line, sizeof line, stdout_)) {
            line[strcspn(line, "\r\n")] = 0;
            port_ = line;
        }
    }
    ~SimProcess()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int st;
            waitpid(pid_, &st, 0);
        }
        if (stdin_ >= 0) close(stdin_);
        if (stdout_) fclose(stdout_);
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    const std::string& port() const { return port_; }
    // One command line on the simulator's standard input; its reply line.
    std::string command(const std::string& line)
    {
        const std::string l = line + "\n";
        if (write(stdin_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) return "";
        char reply[512] = "";
        struct pollfd p = {fileno(stdout_), POLLIN, 0};
        if (poll(&p, 1, 20000) > 0 && fgets(reply, sizeof reply, stdout_)) reply[strcspn(reply, "\r\n")] = 0;
        return reply;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    FILE* stdout_ = nullptr;
    std::string port_;
};

#endif

// A relay between a pty of its own (the host's side) and another device (the analyzer's),
// recording every byte the host sends. When the analyzer's line goes away, so does the host's.
class PtyTap {
public:
    explicit PtyTap(const std::string& device)
    {
        master_ = open_pty(&port_);
        peer_ = open_raw(device);
        thread_ = std::thread([this] { relay(); });
    }
    ~PtyTap()
    {
        stop_ = true;
        thread_.join();
        if (master_ >= 0) close(master_);
        if (peer_ >= 0) close(peer_);
    }
    const std::string& port() const { return port_; }
    std::vector<unsigned char> sent()
    {
        std::lock_guard<std::mutex> g(lock_);
        return sent_;
    }
    void clear()
    {
        std::lock_guard<std::mutex> g(lock_);
        sent_.clear();
    }

private:
    void relay()
    {
        unsigned char buf[4096];
        while (!stop_) {
            struct pollfd p[2] = {{master_, POLLIN, 0}, {peer_, POLLIN, 0}};
            if (poll(p, 2, 20) <= 0) continue;
            if (p[0].revents & POLLIN) {
                const ssize_t n = read(master_, buf, sizeof buf);
                if (n > 0) {
                    {
                        std::lock_guard<std::mutex> g(lock_);
                        sent_.insert(sent_.end(), buf, buf + n);
                    }
                    if (write(peer_, buf, n) != n) {}
                }
            } else if (p[0].revents & (POLLHUP | POLLERR)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));  // host closed its side
            }
            if (p[1].revents & POLLIN) {
                const ssize_t n = read(peer_, buf, sizeof buf);
                if (n > 0 && write(master_, buf, n) != n) {}
                if (n <= 0) hang_up();
            } else if (p[1].revents & (POLLHUP | POLLERR)) {
                hang_up();
            }
        }
    }
    void hang_up()
    {
        if (peer_ >= 0) close(peer_);
        peer_ = -1;
        if (master_ >= 0) close(master_);
        master_ = -1;
        stop_ = true;
    }

    int master_ = -1, peer_ = -1;
    std::string port_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<unsigned char> sent_;
    std::thread thread_;
};

// A scripted analyzer of the test's own on a pty: the handler gets every byte the host sent
// (in order, one call per read) and answers through reply().
class PtyPeer {
public:
    using Handler = std::function<void(PtyPeer&, const unsigned char*, size_t)>;
    explicit PtyPeer(Handler h) : handler_(std::move(h))
    {
        master_ = open_pty(&port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~PtyPeer() { hang_up(); }
    // Ends serving and closes the master: the host's side of the line hangs up.
    void hang_up()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (master_ >= 0) close(master_);
        master_ = -1;
    }
    const std::string& port() const { return port_; }
    void reply(const void* bytes, size_t n)
    {
        if (master_ >= 0 && write(master_, bytes, n) != static_cast<ssize_t>(n)) {}
    }
    std::vector<unsigned char> received()
    {
        std::lock_guard<std::mutex> g(lock_);
        return received_;
    }

private:
    void serve()
    {
        unsigned char buf[4096];
        while (!stop_) {
            struct pollfd p = {master_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            if (!(p.revents & POLLIN)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));  // no host on the line
                continue;
            }
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            {
                std::lock_guard<std::mutex> g(lock_);
                received_.insert(received_.end(), buf, buf + n);
            }
            handler_(*this, buf, static_cast<size_t>(n));
        }
    }

    Handler handler_;
    int master_ = -1;
    std::string port_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<unsigned char> received_;
    std::thread thread_;
};

// Puts every instrument global back to its start value.
inline void reset_instrument()
{
    vna_command = 0;
    vna_state = VNA_STATE_DISCONNECTED;
    vna_abort = 0;
    vna_set_status("Not connected");
    reset_sweep_settings();
    vna_data_valid = 0;
    vna_acquired = 0;
    vna_clear_calibration();
    snprintf(vna_cal_file, sizeof vna_cal_file, "%s", "vna.cal");
    if (vna_com->open) com_close(vna_com);
    serial_set_device(3, nullptr);
}

// vna_task on a thread of its own; run() posts a command and waits until it has finished.
class DeviceTask {
public:
    DeviceTask() : thread_(vna_task, nullptr) {}
    ~DeviceTask()
    {
        eventually(idle);
        vna_post_command(VNA_CMD_EXIT);
        thread_.join();
    }
    static bool idle() { return vna_command == 0 && vna_state != VNA_STATE_BUSY; }
    // Posts c when idle; returns the status text once the task has finished it.
    std::string run(int c, int ms = 60000)
    {
        eventually(idle);
        const unsigned before = vna_commands_done;
        vna_post_command(c);
        eventually([&] { return vna_commands_done != before && idle(); }, ms);
        return status_text();
    }

private:
    std::thread thread_;
};

}  // namespace test
