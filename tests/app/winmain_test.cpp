// The application body: what winmain sets up before its page loop, the loop itself, the logic
// task and the end by Shutdown.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <thread>

#include "app/captions.h"
#include "app/logic_task.h"
#include "app/page1.h"
#include "app/startup.h"
#include "graphics/bitmap_fonts.h"
#include "platform/headless.h"
#include "runtime/timers.h"
#include "support/eventually.h"
#include "support/gui_fixture.h"
#include "support/temp_dir.h"

extern int pagina;

namespace {
std::atomic<bool> device_task_answered{false};
}

TEST(Winmain, StartsTheTasksRunsThePageAndEndsOnShutdown)
{
    gui_test::gui_fixture gui;
    test::TempDir dir;
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    std::snprintf(MyDir, PROGRAM_DIR_SIZE, "%s", dir.path.c_str());
    CSET = 2;
    Lang = 5;
    const long frames = headless_frames();
    // The operator's side: waits for the page loop and the logic task, then ends the run.
    std::thread op([] {
        test::eventually([] { return is_running.load() == 1 && plc_loop.load() > 10; });
        const unsigned done = vna_commands_done.load();
        vna_post_command(VNA_CMD_CONNECT);  // no analyzer there: the device task says so
        device_task_answered = test::eventually([done] { return vna_commands_done.load() > done; });
        Shutdown.store(1);
    });
    EXPECT_EQ(winmain(), 0);
    op.join();
    EXPECT_TRUE(device_task_answered.load());
    EXPECT_NE(vna_state.load(), VNA_STATE_CONNECTED);
    EXPECT_EQ(_loop, 0);
    EXPECT_EQ(pagina, 1);
    EXPECT_EQ(Lang, 0);
    EXPECT_EQ(CSET, 0u);
    EXPECT_STREQ(LangVett[CAP_CONNECT], "CONNECT");
    EXPECT_EQ(MB21, MB21_ROS);
    EXPECT_EQ(MB22, MB22_OFF);
    EXPECT_STREQ(vna_port_name, "/dev/ttyACM0");
    EXPECT_GT(headless_frames(), frames);  // the page was drawn and presented
    char now[PATH_MAX];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_EQ(std::string(now), dir.path);  // relative files such as vna.cal resolve there
    // The logic task keeps running: every cycle samples the clock.
    EXPECT_EQ(first_cycle.load(), 0);
    const long cycles = plc_loop.load();
    EXPECT_TRUE(test::eventually([cycles] { return plc_loop.load() > cycles + 10; }));
    EXPECT_LE(_time() - ORA.load(), 100u);
    EXPECT_EQ(stop_plc(), 1);
    ASSERT_EQ(chdir(cwd), 0);
}
