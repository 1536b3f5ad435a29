// app_driver.h — the real quesmar program run from outside, for the monkey, the fault soak and
// the whole-program measurements: child processes with pipes, the program's own globals read
// from /proc/<pid>/mem by their symbols, its CPU time and resident size, and a private
// program folder.
//
//   program_folder dir(QUESMAR_BIN);                 // temp folder with quesmar and its fonts
//   child q = child::start({dir.program(), "--sim=resistor:100"}, {.display = x.display()});
//   program_memory mem;  mem.attach(q.pid, QUESMAR_BIN);
//   uint16_t passes = mem.get<uint16_t>("obj_loop");  std::string s = mem.text("vna_status", 128);
//   proc_usage u = proc_usage::of(q.pid);           // CPU ticks, resident KiB
//
// Reading another process's memory needs ptrace permission over it (same user, or root); the
// values are read while the program runs, so a text may be caught half written: read_stable
// reads until two readings agree. Nothing here writes into the program.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace drive {

inline void sleep_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

inline double now_s()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The user a program under test runs as: when the driver runs as root, the monkey's program
// runs as "nobody", so that random touches in the file browser cannot write outside the
// folders everyone may write to.
constexpr uid_t NOBODY = 65534;

struct run_options {
    const char* display = nullptr;  // DISPLAY for the child
    const char* cwd = nullptr;
    bool pipe_in = false;               // child's stdin from a pipe (else /dev/null)
    bool pipe_out = false;              // child's stdout into a pipe (else stderr_path or /dev/null)
    const char* stderr_path = nullptr;  // child's stderr (and stdout when not piped) to this file
    uid_t uid = 0;                      // 0: as the driver; else setuid/setgid to it
};

class child {
public:
    pid_t pid = -1;
    int in = -1, out = -1;

    static child start(const std::vector<std::string>& args, const run_options& o)
    {
        child c;
        int in_fds[2] = {-1, -1}, out_fds[2] = {-1, -1};
        if (o.pipe_in && pipe(in_fds) != 0) return c;
        if (o.pipe_out && pipe(out_fds) != 0) return c;
        c.pid = fork();
        if (c.pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            int devnull = open("/dev/null", O_RDWR);
            int err = o.stderr_path ? open(o.stderr_path, O_WRONLY | O_CREAT | O_APPEND, 0666) : devnull;
            dup2(o.pipe_in ? in_fds[0] : devnull, 0);
            dup2(o.pipe_out ? out_fds[1] : err, 1);
            dup2(err, 2);
            for (int fd = 3; fd < 1024; ++fd) close(fd);
            if (o.display) setenv("DISPLAY", o.display, 1);
            if (o.cwd && chdir(o.cwd) != 0) _exit(126);
            if (o.uid != 0 && (setgroups(0, nullptr) != 0 || setgid(o.uid) != 0 || setuid(o.uid) != 0)) _exit(126);
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (o.pipe_in) {
            close(in_fds[0]);
            c.in = in_fds[1];
        }
        if (o.pipe_out) {
            close(out_fds[1]);
            c.out = out_fds[0];
        }
        return c;
    }

    child() = default;
    child(const child&) = delete;
    child& operator=(const child&) = delete;
    child(child&& o) noexcept { *this = std::move(o); }
    child& operator=(child&& o) noexcept
    {
        std::swap(pid, o.pid);
        std::swap(in, o.in);
        std::swap(out, o.out);
        std::swap(status_, o.status_);
        std::swap(done_, o.done_);
        return *this;
    }
    ~child() { stop(); }

    // Still running (reaps it when it has ended).
    bool alive()
    {
        if (pid <= 0 || done_) return false;
        if (waitpid(pid, &status_, WNOHANG) == pid) done_ = true;
        return !done_;
    }
    bool wait_end(int ms)
    {
        for (int waited = 0; waited < ms; waited += 10) {
            if (!alive()) return true;
            sleep_ms(10);
        }
        return !alive();
    }
    // How it ended: "exit N", "signal N" or "running".
    std::string how() const
    {
        if (!done_) return "running";
        if (WIFEXITED(status_)) return "exit " + std::to_string(WEXITSTATUS(status_));
        if (WIFSIGNALED(status_)) return "signal " + std::to_string(WTERMSIG(status_));
        return "ended";
    }
    bool exited_cleanly() const { return done_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0; }

    void send(const std::string& line)
    {
        if (in < 0) return;
        std::string l = line + "\n";
        ssize_t n = write(in, l.data(), l.size());
        (void)n;
    }
    // One line of the child's stdout within ms; false on timeout or end.
    bool read_line(std::string* line, int ms)
    {
        line->clear();
        const double end = now_s() + ms / 1000.0;
        while (now_s() < end) {
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char ch;
            if (read(out, &ch, 1) != 1) return false;
            if (ch == '\n') return true;
            *line += ch;
        }
        return false;
    }
    // Ends it (SIGTERM, then SIGKILL after a while) unless it has ended.
    void stop(int grace_ms = 3000)
    {
        if (alive()) {
            kill(pid, SIGTERM);
            if (!wait_end(grace_ms)) {
                kill(pid, SIGKILL);
                waitpid(pid, &status_, 0);
                done_ = true;
            }
        }
        if (in >= 0) close(in);
        if (out >= 0) close(out);
        in = out = -1;
    }

private:
    int status_ = 0;
    bool done_ = false;
};

// The program's globals by symbol, read from /proc/<pid>/mem.
class program_memory {
public:
    bool attach(pid_t pid, const std::string& binary)
    {
        pid_ = pid;
        if (symbols_.empty() && !load_symbols(binary)) return false;
        base_ = 0;
        if (pie_) {
            char real[4096];
            if (realpath(binary.c_str(), real) == nullptr) return false;
            FILE* maps = std::fopen(("/proc/" + std::to_string(pid) + "/maps").c_str(), "r");
            if (maps == nullptr) return false;
            char line[4096];
            while (std::fgets(line, sizeof line, maps)) {
                unsigned long start = 0, end = 0, offset = 0;
                char perms[8], path[4096] = "";
                if (std::sscanf(line, "%lx-%lx %7s %lx %*s %*s %4095s", &start, &end, perms, &offset, path) >= 4 &&
                    offset == 0 && std::strcmp(path, real) == 0) {
                    base_ = start;
                    break;
                }
            }
            std::fclose(maps);
            if (base_ == 0) return false;
        }
        if (fd_ >= 0) close(fd_);
        fd_ = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
        return fd_ >= 0;
    }
    ~program_memory()
    {
        if (fd_ >= 0) close(fd_);
    }

    bool has(const std::string& symbol) const { return symbols_.count(symbol) != 0; }
    unsigned long address(const std::string& symbol) const
    {
        auto it = symbols_.find(symbol);
        return it == symbols_.end() ? 0 : base_ + it->second;
    }
    bool read(const std::string& symbol, void* dst, std::size_t n) const
    {
        const unsigned long a = address(symbol);
        return a != 0 && fd_ >= 0 && pread(fd_, dst, n, static_cast<off_t>(a)) == static_cast<ssize_t>(n);
    }
    template <class T>
    T get(const std::string& symbol) const
    {
        T v{};
        read(symbol, &v, sizeof v);
        return v;
    }
    // A zero-terminated text of at most n bytes, read until two readings agree.
    std::string text(const std::string& symbol, std::size_t n) const
    {
        std::vector<char> a(n + 1, 0), b(n + 1, 0);
        for (int tries = 0; tries < 20; ++tries) {
            if (!read(symbol, a.data(), n)) return "";
            if (!read(symbol, b.data(), n)) return "";
            if (std::memcmp(a.data(), b.data(), n) == 0) break;
        }
        return std::string(a.data());
    }

private:
    bool load_symbols(const std::string& binary)
    {
        FILE* elf = std::fopen(binary.c_str(), "rb");
        if (elf == nullptr) return false;
        unsigned char head[18] = {};
        const bool ok = std::fread(head, 1, sizeof head, elf) == sizeof head;
        std::fclose(elf);
        if (!ok) return false;
        pie_ = head[16] == 3;  // e_type ET_DYN
        FILE* nm = popen(("nm -C --defined-only '" + binary + "' 2>/dev/null").c_str(), "r");
        if (nm == nullptr) return false;
        char line[8192];
        while (std::fgets(line, sizeof line, nm)) {
            char* end = nullptr;
            const unsigned long v = std::strtoul(line, &end, 16);
            if (end == line || end[0] != ' ' || end[1] == '\0' || end[2] != ' ') continue;
            std::string name = end + 3;
            while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
            symbols_.emplace(name, v);
        }
        pclose(nm);
        return !symbols_.empty();
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    bool pie_ = false;
    unsigned long base_ = 0;
    std::map<std::string, unsigned long> symbols_;
};

// CPU time and resident size of a process.
struct proc_usage {
    double cpu_s = 0;  // user + system
    long rss_kib = 0;
    bool ok = false;

    static proc_usage of(pid_t pid) { return of_path("/proc/" + std::to_string(pid) + "/stat"); }
    // The same from a stat file (a thread's: /proc/<pid>/task/<tid>/stat).
    static proc_usage of_path(const std::string& stat)
    {
        proc_usage u;
        FILE* f = std::fopen(stat.c_str(), "r");
        if (f == nullptr) return u;
        char buf[4096];
        const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        buf[n] = '\0';
        const char* p = std::strrchr(buf, ')');  // the name may hold blanks
        if (p == nullptr) return u;
        unsigned long utime = 0, stime = 0;
        long rss_pages = 0;
        // Fields after the name: state(3) ... utime(14) stime(15) ... rss(24).
        if (std::sscanf(p + 2,
                        "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu %*d %*d %*d %*d %*d %*d %*u %*u %ld",
                        &utime, &stime, &rss_pages) != 3)
            return u;
        const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
        u.cpu_s = static_cast<double>(utime + stime) / hz;
        u.rss_kib = rss_pages * (sysconf(_SC_PAGESIZE) / 1024);
        u.ok = true;
        return u;
    }
};

// A private folder holding links to the program and its fonts: quesmar enters its own folder
// at start, so the files it writes (calibrations saved from the file browser) land here.
class program_folder {
public:
    explicit program_folder(const std::string& binary, uid_t owner = 0)
    {
        char t[] = "/tmp/quesmar-drive-XXXXXX";
        if (mkdtemp(t) == nullptr) return;
        dir_ = t;
        const std::string bin_dir = binary.substr(0, binary.rfind('/'));
        for (const char* f : {"default.ttf", "cour.ttf"})
            if (symlink((bin_dir + "/" + f).c_str(), (dir_ + "/" + f).c_str()) != 0) dir_.clear();
        if (!dir_.empty() && symlink(binary.c_str(), program().c_str()) != 0) dir_.clear();
        if (!dir_.empty() && owner != 0 && chown(dir_.c_str(), owner, owner) != 0) dir_.clear();
    }
    ~program_folder()
    {
        if (!dir_.empty() && std::getenv("DRIVE_KEEP") == nullptr) {
            const std::string cmd = "rm -rf '" + dir_ + "'";
            if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir_.c_str());
        }
    }
    program_folder(const program_folder&) = delete;
    program_folder& operator=(const program_folder&) = delete;

    bool ok() const { return !dir_.empty(); }
    const std::string& path() const { return dir_; }
    std::string program() const { return dir_ + "/quesmar"; }
    std::string file(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

inline std::string read_file(const std::string& path)
{
    std::string s;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return s;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

// Passes of the page engine: its 16-bit pass counter, unwrapped across readings.
class pass_counter {
public:
    explicit pass_counter(const program_memory& m) : m_(m) { last_ = m_.get<uint16_t>("obj_loop"); }
    long total()
    {
        const uint16_t now = m_.get<uint16_t>("obj_loop");
        total_ += static_cast<uint16_t>(now - last_);
        last_ = now;
        return total_;
    }

private:
    const program_memory& m_;
    uint16_t last_ = 0;
    long total_ = 0;
};

}  // namespace drive
