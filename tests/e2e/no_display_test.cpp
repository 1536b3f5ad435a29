// The program quesmar where no window can be shown: it says why on the error stream and ends
// with status 1, whether DISPLAY is missing or names a display where no server runs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
struct run_result {
    int status = -1;  // exit status, -1 when it did not exit normally
    std::string err;  // everything written to the error stream
    std::string out;
};

// Runs the program with DISPLAY set to `display` (unset when null) and collects its output.
run_result run_without_window(const char* display)
{
    run_result r;
    int err[2], out[2];
    if (pipe(err) != 0 || pipe(out) != 0) return r;
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(err[1], 2);
        dup2(out[1], 1);
        close(err[0]);
        close(out[0]);
        if (display != nullptr)
            setenv("DISPLAY", display, 1);
        else
            unsetenv("DISPLAY");
        execl(QUESMAR_BIN, QUESMAR_BIN, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err[1]);
    close(out[1]);
    auto drain = [](int fd, std::string& into) {
        char buf[256];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) into.append(buf, static_cast<std::size_t>(n));
        close(fd);
    };
    drain(out[0], r.out);  // the program writes little: the pipes never fill
    drain(err[0], r.err);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    return r;
}

// A display number whose socket does not exist: no server can answer there.
std::string free_display()
{
    for (int n = 64990; n > 64000; --n) {
        std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
        struct stat st;
        if (stat(sock.c_str(), &st) != 0) return ":" + std::to_string(n);
    }
    return ":64999";
}
}  // namespace

TEST(NoDisplay, SaysWhyAndEndsAsAFailure)
{
    const std::string dead = free_display();
    const struct {
        const char* what;
        const char* display;  // null: not set
        std::string message;
    } cases[] = {
        {"DISPLAY not set", nullptr, "cannot open display (DISPLAY is not set)\n"},
        {"DISPLAY empty", "", "cannot open display (DISPLAY is not set)\n"},
        {"no server there", dead.c_str(), "cannot open display " + dead + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run_result r = run_without_window(c.display);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
    }
}
