// Fault handlers and fb_close, each run in a forked child (death tests).
#include "runtime/faults.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>
#include <csignal>
#include <cstring>

namespace {

// Writes the notice to stderr, where the death test can match it.
void print_notice(int type, const char* notice)
{
    // snprintf returns the full length of the text, which is also the byte count for write only
    // while it fits; the longest notice makes about 40 of the 128 bytes. write(2) skips stdio
    // buffering, so the text is out even if the process ends without a flush.
    char line[128];
    int n = snprintf(line, sizeof line, "notice %d <%s>\n", type, notice ? notice : "");
    if (write(2, line, static_cast<size_t>(n)) < 0) {}
}

void hang_forever(int, const char*)
{
    // pause() returns after any handled signal, so the loop goes back to sleep; the hook never
    // returns to its caller.
    for (;;) pause();
}

// A real access fault (a page without access rights), not undefined behaviour.
void touch_forbidden_page()
{
    // PROT_NONE makes the store below raise SIGSEGV; volatile keeps the compiler from dropping it.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

void crash_in_hook(int, const char*)
{
    touch_forbidden_page();
}

class RuntimeFaults : public ::testing::Test {
protected:
    // In this style the child re-runs the test binary up to the EXPECT_EXIT in question, so
    // handlers and hook have to be set inside its statement.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

}  // namespace

TEST_F(RuntimeFaults, NoticeTexts)
{
    struct {
        int type;
        const char* text;
    } const cases[] = {
        {1, "task terminated\n  by operator"},  {2, "task terminated\n segmnt fault"},
        {3, "task terminated\nF.P. Exception"}, {4, "task terminated\n   (Aborted ) "},
        {5, "task terminated\n broken pipe  "}, {6, "task terminated\n   (Killed)   "},
        {9, "task terminated\n   (Killed)   "},
    };
    // Type 0 is a close without notice: a null pointer, not an empty text.
    EXPECT_EQ(fb_close_notice(0), nullptr);
    for (const auto& c : cases) EXPECT_STREQ(fb_close_notice(c.type), c.text) << c.type;
}

TEST_F(RuntimeFaults, CloseDrawsNoticeAndExitsZero)
{
    EXPECT_EXIT(
        {
            fb_close_notice_hook = print_notice;
            fb_close(1);
        },
        ::testing::ExitedWithCode(0), "notice 1 <task terminated\n  by operator>");
    // An empty pattern matches any output, so only the exit status is checked.
    EXPECT_EXIT(fb_close(0), ::testing::ExitedWithCode(0), "");
}

TEST_F(RuntimeFaults, FatalSignalsShowTheirNotice)
{
    // The expected texts are regular expressions, hence the escaped parentheses. SIGILL shares
    // notice 3 with SIGFPE.
    struct {
        int sig;
        const char* expect;
    } const cases[] = {
        {SIGSEGV, "notice 2 <task terminated\n segmnt fault>"},
        {SIGFPE, "notice 3 <task terminated\nF.P. Exception>"},
        {SIGILL, "notice 3 <task terminated\nF.P. Exception>"},
        {SIGABRT, "notice 4 <task terminated\n   \\(Aborted \\) >"},
        {SIGTERM, "notice 6 <task terminated\n   \\(Killed\\)   >"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                install_fault_handlers();
                fb_close_notice_hook = print_notice;
                raise(c.sig);
            },
            ::testing::ExitedWithCode(0), c.expect)
            << strsignal(c.sig);
    }
}

TEST_F(RuntimeFaults, RealSegmentationFaultEndsWithStatusZero)
{
    // Unlike raise(), a real fault repeats its instruction if the handler returns, so the handler
    // has to end the process itself.
    EXPECT_EXIT(
        {
            install_fault_handlers();
            fb_close_notice_hook = print_notice;
            touch_forbidden_page();
        },
        ::testing::ExitedWithCode(0), "segmnt fault");
}

TEST_F(RuntimeFaults, HangingNoticeIsCutOff)
{
    // The hook never returns, so this passes only if something else ends the process, and with
    // status 0 rather than by a signal.
    EXPECT_EXIT(
        {
            install_fault_handlers();
            fb_close_notice_hook = hang_forever;
            raise(SIGSEGV);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(RuntimeFaults, FaultInsideNoticeStillEndsWithStatusZero)
{
    // Here the SIGSEGV comes while fb_close is already running the hook; calling the hook again
    // would only fault again.
    EXPECT_EXIT(
        {
            install_fault_handlers();
            fb_close_notice_hook = crash_in_hook;
            fb_close(2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(RuntimeFaults, BrokenPipeIsCountedAndIgnored)
{
    // This runs in the test process itself, so it must come before the write: SIGPIPE's default
    // action would kill the whole run.
    error_pipe();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    // The counter may already be above zero, so the checks count from here: one for the failed
    // write, one for raise().
    unsigned before = pipe_errors.load();
    char byte = 'x';
    EXPECT_EQ(write(fds[1], &byte, 1), -1);
    EXPECT_EQ(errno, EPIPE);
    EXPECT_EQ(pipe_errors.load(), before + 1);
    raise(SIGPIPE);
    EXPECT_EQ(pipe_errors.load(), before + 2);
    close(fds[1]);
    EXPECT_EQ(program_exit.load(), 0);
}
