// The simulator inside the program: the option, the port it names, the console lines and the
// standards held while their command runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "app/sim_port.h"
#include "app/startup.h"
#include "instrument/vna_quesmar.h"
#include "runtime/serial.h"
#include "support/eventually.h"

namespace {
std::string line(const char* text)
{
    char reply[512];
    sim_port_line(text, reply, sizeof reply);
    return reply;
}

std::string device_now()
{
    std::string s = line("status");
    std::size_t at = s.find("device=");
    if (at == std::string::npos) return "";
    return s.substr(at + 7, s.find(' ', at) - at - 7);
}

class sim_port : public ::testing::Test {
protected:
    void TearDown() override
    {
        sim_port_stop();
        sim_port_requested = 0;
        vna_state = VNA_STATE_DISCONNECTED;
        serial_set_device(ANALYZER_PORT, nullptr);
    }
};
}  // namespace

TEST_F(sim_port, OptionForms)
{
    EXPECT_FALSE(sim_port_request("--simple"));
    EXPECT_FALSE(sim_port_request("x--sim"));
    EXPECT_FALSE(sim_port_requested);
    EXPECT_TRUE(sim_port_request("--sim"));
    EXPECT_STREQ(sim_port_devices, "");
    EXPECT_TRUE(sim_port_request("--sim=resistor:100,capacitor:22p"));
    EXPECT_STREQ(sim_port_devices, "resistor:100,capacitor:22p");
    EXPECT_TRUE(sim_port_requested);
    parameter[0] = '\0';
    process("--sim=inductor:47n");
    EXPECT_STREQ(sim_port_devices, "inductor:47n");
    EXPECT_STREQ(parameter, "");  // not collected as a plain argument
}

TEST_F(sim_port, UnusableListIsRefusedWithItsReason)
{
    sim_port_request("--sim=resistor:100,flux:3");
    char why[128];
    EXPECT_FALSE(sim_port_start(why, sizeof why));
    EXPECT_NE(why[0], '\0');
    EXPECT_FALSE(sim_port_running());
}

TEST_F(sim_port, StartsOnAPtyNamedForPortThree)
{
    char why[128];
    EXPECT_TRUE(sim_port_start(why, sizeof why));  // not requested: nothing to do
    EXPECT_FALSE(sim_port_running());
    sim_port_request("--sim");
    ASSERT_TRUE(sim_port_start(why, sizeof why)) << why;
    ASSERT_TRUE(sim_port_running());
    EXPECT_EQ(std::string(sim_port_path()).rfind("/dev/pts/", 0), 0u);
    EXPECT_STREQ(vna_port_device, sim_port_path());
    EXPECT_EQ(device_now().rfind("antenna:", 0), 0u);
    EXPECT_NE(line("help").find("dut DEVICE"), std::string::npos);
    EXPECT_EQ(line("dut resistor:100"), "ok");
    EXPECT_EQ(device_now(), "resistor:100");
    EXPECT_EQ(line("dut flux").rfind("error", 0), 0u);
}

TEST_F(sim_port, StandardHeldUntilItsCommandEndsThenTheDeviceComesBack)
{
    sim_port_request("--sim=capacitor:22p");
    char why[128];
    ASSERT_TRUE(sim_port_start(why, sizeof why)) << why;
    const std::string dut = device_now();

    sim_port_hold_standard(VNA_CMD_CAL_SHORT);  // not connected: nothing changes
    EXPECT_EQ(device_now(), dut);

    vna_state = VNA_STATE_CONNECTED;
    const int commands[] = {VNA_CMD_CAL_THRU, VNA_CMD_CAL_OPEN, VNA_CMD_CAL_ISOL, VNA_CMD_CAL_LOAD, VNA_CMD_CAL_SHORT};
    const char* held[] = {"thru", "open", "isolation", "load", "short"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(held[i]);
        sim_port_hold_standard(commands[i]);
        EXPECT_EQ(device_now(), held[i]);
        EXPECT_TRUE(sim_port_poll());  // the command has not ended yet
        EXPECT_EQ(line("dut resistor:50"), "ok (after the standard being acquired)");
        EXPECT_EQ(device_now(), held[i]);
        vna_commands_done.fetch_add(1);
        EXPECT_FALSE(sim_port_poll());
        EXPECT_EQ(device_now(), "resistor:50");  // the line typed meanwhile wins
        EXPECT_EQ(line(("dut " + dut).c_str()), "ok");
    }
    sim_port_hold_standard(VNA_CMD_SCAN);  // no standard
    EXPECT_EQ(device_now(), dut);
}

// The device comes back at the sweep set-up after the standard's, even when the give-back
// (the console thread's poll) is late, as it can be on a loaded machine.
TEST_F(sim_port, SweepAfterTheStandardsMeasuresTheDeviceWithoutWaitingForTheGiveBack)
{
    sim_port_request("--sim=capacitor:22p");
    char why[128];
    ASSERT_TRUE(sim_port_start(why, sizeof why)) << why;
    const std::string dut = device_now();
    vna_state = VNA_STATE_CONNECTED;
    sim_port_hold_standard(VNA_CMD_CAL_THRU);
    EXPECT_EQ(device_now(), "thru");
    const int fd = open(sim_port_path(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    const auto setups = [] {
        const std::string s = line("status");
        return std::atoi(s.c_str() + s.find("sweeps=") + 7);
    };
    const unsigned char setup[] = {0x20, 0x30, 0x00};  // a write to register 0x30
    for (int n = 1; n <= 2; ++n) {
        ASSERT_EQ(write(fd, setup, sizeof setup), static_cast<ssize_t>(sizeof setup));
        ASSERT_TRUE(test::eventually([&] { return setups() >= n; }));
        EXPECT_EQ(device_now(), n == 1 ? "thru" : dut) << "set-up " << n;  // no poll in between
    }
    close(fd);
}
