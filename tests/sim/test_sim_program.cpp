// The vna-sim program: its first line, its standard-input commands, how it ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/eventually.h"
#include "tests/sim/sim_test_host.h"

// Runs the simulator binary as a child process and checks it from outside, through its pipes, its
// exit status and the terminal device it names. In each test spawn comes first, and the first
// output line is the port, which some tests open as a host would. Commands then go in through say
// and replies come back through line, in order, because both share one pair of pipes. wait_exit
// collects the exit status, and all_stderr belongs after it.
extern char** environ;

namespace {

// A running vna-sim with pipes on its standard input and output.
struct sim_process {
    pid_t pid = -1;
    int to_child = -1;
    int from_child = -1;
    int err_from_child = -1;
    // Bytes read past the last returned line; one read may bring several lines, and the next call
    // to line takes them from here first.
    std::string pending;

    bool spawn(std::vector<std::string> args)
    {
        int in[2], out[2], err[2];
        if (pipe(in) || pipe(out) || pipe(err)) return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_adddup2(&fa, err[1], 2);
        // These actions run in the child in the order added, so the copies on 0, 1 and 2 exist
        // before the originals close. A write end of its own input left open in the child would
        // keep it from ever seeing end of file.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&fa, fd);
        args.insert(args.begin(), VNA_SIM_BINARY);
        std::vector<char*> argv;
        // argv points into the strings of args, so the program name has to be inserted before this
        // loop; a later insertion could move them.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid, VNA_SIM_BINARY, &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        to_child = in[1];
        from_child = out[0];
        err_from_child = err[0];
        // posix_spawn returns the error number itself, 0 for success.
        return rc == 0;
    }
    // One line of standard output, without its newline; "" after the deadline or EOF.
    std::string line(int timeout_ms = 5000)
    {
        const long long end = test_now_ms() + timeout_ms;
        for (;;) {
            const auto nl = pending.find('\n');
            if (nl != std::string::npos) {
                std::string l = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                return l;
            }
            const long long left = end - test_now_ms();
            if (left <= 0) return "";
            pollfd p = {from_child, POLLIN, 0};
            // A timeout or an interrupted poll goes round again, where the time left is worked out
            // afresh and ends the wait.
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char buf[256];
            const ssize_t n = read(from_child, buf, sizeof buf);
            if (n <= 0) return "";
            pending.append(buf, static_cast<std::size_t>(n));
        }
    }
    // Reads until end of file, so it blocks while the child still holds its standard error open.
    std::string all_stderr()
    {
        std::string s;
        char buf[512];
        ssize_t n;
        while ((n = read(err_from_child, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
        return s;
    }
    void say(const std::string& text)
    {
        const std::string l = text + "\n";
        // A fatal assertion needs a void function and leaves only this one; the calling test goes
        // on.
        ASSERT_EQ(write(to_child, l.data(), l.size()), static_cast<ssize_t>(l.size()));
    }
    void close_stdin()
    {
        if (to_child >= 0) ::close(to_child);
        // Makes a second call harmless, as the destructor calls this again.
        to_child = -1;
    }
    // Exit status once it has ended within the deadline; -1 if still running.
    int wait_exit(int timeout_ms = 5000)
    {
        int status = 0;
        if (!test::eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout_ms)) return -1;
        // The child is reaped and its number may be reused, so the destructor must not signal it.
        pid = -1;
        // Death by signal is told apart as 128 plus its number: SIGTERM, 15, gives 143.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // A failed assertion can leave a test early, so a child still running is killed and reaped
    // here.
    ~sim_process()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close_stdin();
        for (int fd : {from_child, err_from_child})
            if (fd >= 0) ::close(fd);
    }
};

TEST(SimProgram, PrintsItsPortFirstAndEndsOnQuit)
{
    sim_process p;
    ASSERT_TRUE(p.spawn({"--sequence", "open,short", "--fault", "repeat:3", "--noise=0"}));
    const std::string port = p.line();
    ASSERT_EQ(port.rfind("/dev/pts/", 0), 0u) << port;
    sim_test_host host;
    ASSERT_TRUE(host.open(port.c_str()));
    EXPECT_EQ(host.identify(), 0x32);
    p.say("dut load");
    EXPECT_EQ(p.line(), "ok");
    p.say("status");
    EXPECT_EQ(p.line(), "ok device=load faults=repeat:3 noise=0 baud=0 sweeps=0 records=0");
    p.say("dut teapot");
    // A refused command is answered with an error line and the program keeps taking commands, as
    // the quit below shows.
    EXPECT_EQ(p.line(), "error: unknown device 'teapot'");
    p.say("quit");
    EXPECT_EQ(p.line(), "ok");
    EXPECT_EQ(p.wait_exit(), 0);
}

TEST(SimProgram, OutlivesTheEndOfItsInputAndEndsOnSignals)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        sim_process p;
        ASSERT_TRUE(p.spawn({"--dut", "short"}));
        const std::string port = p.line();
        ASSERT_FALSE(port.empty());
        p.close_stdin();
        // Gives the program time to notice the end of its input before the port is tried.
        usleep(100000);
        sim_test_host host;
        ASSERT_TRUE(host.open(port.c_str()));
        EXPECT_EQ(host.identify(), 0x32);  // still serving after EOF
        // A result of -1 leaves pid set, which the kill below needs.
        EXPECT_EQ(p.wait_exit(50), -1);
        kill(p.pid, sig);
        // 0 and not 128 plus the signal: the program has to catch the signal and exit by itself.
        EXPECT_EQ(p.wait_exit(), 0);
    }
}

TEST(SimProgram, QuitOnEofEndsWithItsInput)
{
    sim_process p;
    ASSERT_TRUE(p.spawn({"--quit-on-eof"}));
    ASSERT_FALSE(p.line().empty());
    p.close_stdin();
    EXPECT_EQ(p.wait_exit(), 0);
}

TEST(SimProgram, KeepsRunningAfterTheLineWasClosed)
{
    sim_process p;
    ASSERT_TRUE(p.spawn({"--fault", "close:0", "--trace"}));
    const std::string port = p.line();
    sim_test_host host;
    ASSERT_TRUE(host.open(port.c_str()));
    host.program(1000000, 1000000, 10);
    bool eof = false;
    EXPECT_TRUE(host.fifo_bytes(8, 2000, &eof).empty());
    EXPECT_TRUE(eof);
    p.say("status");
    // Only the start is compared; the device is open here although no --dut was given.
    EXPECT_EQ(p.line().rfind("ok device=open", 0), 0u);
    p.say("quit");
    // Must come before all_stderr, which would otherwise wait on a live process; the reply to quit
    // stays unread.
    EXPECT_EQ(p.wait_exit(), 0);
    const std::string err = p.all_stderr();
    EXPECT_NE(err.find("vna-sim: rx 20 30 00"), std::string::npos) << err;
    EXPECT_NE(err.find("closing the line"), std::string::npos) << err;
}

TEST(SimProgram, RefusesUnusableArguments)
{
    const std::vector<std::vector<std::string>> bad = {
        {"--dut", "teapot"}, {"--fault", "nosuch"}, {"--noise", "loud"}, {"--baud", "-3"}, {"--seed", "x"},
        {"--dut"},           {"--whatever"},        {"--noise", "-1"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args[0]);
        sim_process p;
        ASSERT_TRUE(p.spawn(args));
        EXPECT_EQ(p.wait_exit(), 2);
        EXPECT_NE(p.all_stderr().find("usage: vna-sim"), std::string::npos);
        // The child has ended, so this meets end of file and need not use up the 200 ms.
        EXPECT_EQ(p.line(200), "");  // no port printed
    }
}

}  // namespace
