// The program quesmar, started for real under a private Xvfb: its window, the main page reacting
// to the pointer, and its end by Escape or by a termination request.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11_probe.h"
#include "platform/xvfb_server.h"

namespace {
constexpr unsigned long PAGE_GREY = 0xC0C0C0;    // the main page's background
constexpr unsigned long SMITH_BLACK = 0x000000;  // the Smith chart of the S11 tab
constexpr int S21_TAB_X = 262, S21_TAB_Y = 61;   // centre of the S21 tab button
constexpr int CHART_X = 60, CHART_Y = 120;       // a point of the chart's black
constexpr unsigned long NOTICE_BLUE = 0x0000FC;

// One run of the program; killed at the end if it is still running.
class program {
public:
    program(const char* display, std::vector<std::string> args)
    {
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            setenv("DISPLAY", display, 1);
            std::vector<char*> argv;
            std::string bin = QUESMAR_BIN;
            argv.push_back(bin.data());
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(bin.c_str(), argv.data());
            _exit(127);
        }
    }
    ~program()
    {
        if (pid_ > 0 && !done_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
        }
    }
    program(const program&) = delete;
    program& operator=(const program&) = delete;

    // Waits for the end; true when it ended within the limit.
    bool wait_end(std::chrono::seconds limit)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (waitpid(pid_, &status_, WNOHANG) == pid_) {
                done_ = true;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    bool exited_cleanly() const { return exited_with(0); }
    bool exited_with(int code) const { return done_ && WIFEXITED(status_) && WEXITSTATUS(status_) == code; }
    void signal(int sig) { kill(pid_, sig); }
    bool running() const { return pid_ > 0 && !done_; }

private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool done_ = false;
};

constexpr auto START_LIMIT = std::chrono::seconds(20);
constexpr auto END_LIMIT = std::chrono::seconds(20);

// The operator's way out: Escape with the pointer on the window ends the program cleanly.
void end_with_escape(x11_probe& p, Window w, program& q)
{
    p.focus(w);
    p.move_to(w, 100, 100);
    p.key("Escape");
    ASSERT_TRUE(q.wait_end(END_LIMIT));
    EXPECT_TRUE(q.exited_cleanly());
}
}  // namespace

TEST(QuesmarProgram, CentredWindowTakesTheTouchAndEndsWithEscape)
{
    xvfb_server x(1920, 1080, 24);
    ASSERT_TRUE(x.ok());
    x11_probe p(x.display());
    ASSERT_TRUE(p.ok());
    program q(x.display(), {});
    Window w = p.wait_for_window("Quesmar.64.App", START_LIMIT);
    ASSERT_NE(w, 0u);
    window_facts f = p.facts(w);
    EXPECT_EQ(f.x, 448);
    EXPECT_EQ(f.y, 240);
    EXPECT_EQ(f.width, 1024);
    EXPECT_EQ(f.height, 600);
    EXPECT_FALSE(f.has_motif_hints);
    EXPECT_TRUE(eventually([&] { return p.pixel(w, 5, 300) == PAGE_GREY; }));

    EXPECT_TRUE(eventually([&] { return p.pixel(w, CHART_X, CHART_Y) == SMITH_BLACK; }));
    p.press_at(w, S21_TAB_X, S21_TAB_Y);  // the S21 tab replaces the chart
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    p.release();
    EXPECT_TRUE(eventually([&] { return p.pixel(w, CHART_X, CHART_Y) != SMITH_BLACK; }));

    p.focus(w);
    p.key("Escape");
    EXPECT_TRUE(eventually([&] { return p.pixel(w, 512 - 79, 300 - 39) == NOTICE_BLUE; }));
    ASSERT_TRUE(q.wait_end(END_LIMIT));
    EXPECT_TRUE(q.exited_cleanly());
}

TEST(QuesmarProgram, PanelScreenIsCoveredWithoutDecorations)
{
    xvfb_server x(1024, 600, 24);
    ASSERT_TRUE(x.ok());
    x11_probe p(x.display());
    program q(x.display(), {});
    Window w = p.wait_for_window("Quesmar.64.App", START_LIMIT);
    ASSERT_NE(w, 0u);
    window_facts f = p.facts(w);
    EXPECT_EQ(f.x, 0);
    EXPECT_EQ(f.y, 0);
    EXPECT_EQ(f.width, 1024);
    EXPECT_EQ(f.height, 600);
    ASSERT_TRUE(f.has_motif_hints);
    EXPECT_EQ(f.motif[0], 2);
    EXPECT_EQ(f.motif[2], 0);
    end_with_escape(p, w, q);
}

TEST(QuesmarProgram, FullScreenOptionAndTitleFromTheCommandLine)
{
    xvfb_server x(1920, 1080, 24);
    ASSERT_TRUE(x.ok());
    x11_probe p(x.display());
    program q(x.display(), {"--f", "--tMy title"});
    Window w = p.wait_for_window("My title", START_LIMIT);
    ASSERT_NE(w, 0u);
    window_facts f = p.facts(w);
    EXPECT_EQ(f.x, 0);
    EXPECT_EQ(f.y, 0);
    EXPECT_EQ(f.width, 1920);
    EXPECT_EQ(f.height, 1080);
    EXPECT_TRUE(f.has_motif_hints);
    // The canvas is shown unscaled in the top-left corner; the rest stays white.
    EXPECT_TRUE(eventually([&] { return p.pixel(w, 5, 300) == PAGE_GREY; }));
    EXPECT_EQ(p.pixel(w, 1500, 900), 0xFFFFFFu);
    end_with_escape(p, w, q);
}

TEST(QuesmarProgram, SmallerWindowRequestIsCentredByIt)
{
    xvfb_server x(1920, 1080, 24);
    ASSERT_TRUE(x.ok());
    x11_probe p(x.display());
    program q(x.display(), {"--w800", "--h480"});
    Window w = p.wait_for_window("Quesmar.64.App", START_LIMIT);
    ASSERT_NE(w, 0u);
    window_facts f = p.facts(w);
    EXPECT_EQ(f.x, 560);
    EXPECT_EQ(f.y, 300);
    EXPECT_EQ(f.width, 1024);  // the canvas keeps the design size
    EXPECT_EQ(f.height, 600);
    // Only the requested 800 × 480 of the canvas are presented; the rest stays white.
    EXPECT_TRUE(eventually([&] { return p.pixel(w, 799, 40) == PAGE_GREY; }));  // right of EXIT, above the tabs
    EXPECT_EQ(p.pixel(w, 5, 470), PAGE_GREY);
    EXPECT_EQ(p.pixel(w, 800, 100), 0xFFFFFFu);
    EXPECT_EQ(p.pixel(w, 100, 480), 0xFFFFFFu);
    q.signal(SIGTERM);
    ASSERT_TRUE(q.wait_end(END_LIMIT));
}

TEST(QuesmarProgram, TerminationRequestShowsItsNoticeAndEndsWithStatusZero)
{
    xvfb_server x(1920, 1080, 24);
    ASSERT_TRUE(x.ok());
    x11_probe p(x.display());
    program q(x.display(), {});
    Window w = p.wait_for_window("Quesmar.64.App", START_LIMIT);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(eventually([&] { return p.pixel(w, 5, 300) == PAGE_GREY; }));
    q.signal(SIGTERM);
    // The fault notice box is 168 wide: its right edge at cx + 87.
    EXPECT_TRUE(eventually([&] { return p.pixel(w, 512 + 87, 300) == NOTICE_BLUE; }));
    ASSERT_TRUE(q.wait_end(END_LIMIT));
    EXPECT_TRUE(q.exited_cleanly());
}

TEST(QuesmarProgram, NoDisplayEndsAtOnceWithStatusOne)
{
    program q(":65000", {});
    ASSERT_TRUE(q.wait_end(END_LIMIT));
    EXPECT_TRUE(q.exited_with(1));
}
