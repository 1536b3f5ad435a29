// The framebuffer device layer without a panel, and the field I/O start-up without GPIO.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/field_io.h"
#include "platform/framebuffer_device.h"

TEST(FramebufferLayer, StandInActsAsA32BitFrame)
{
    std::snprintf(fb_device_path, sizeof fb_device_path, "/nonexistent/fb0");
    EXPECT_EQ(fb_open_device(), 0);
    fb_use_memory(800, 480);
    EXPECT_EQ(vinfo.xres, 800u);
    EXPECT_EQ(vinfo.yres, 480u);
    EXPECT_EQ(vinfo.bits_per_pixel, 32u);
    EXPECT_EQ(finfo.smem_len, 800u * 480 * 4);
    ASSERT_EQ(fb_map(), 1);
    ASSERT_NE(CRTCanvas.load(), FB_UNMAPPED);
    EXPECT_EQ(screensizebytes.load(), 800L * 480 * 4);
    EXPECT_EQ(CRTCanvas.load()[800 * 480 * 4 - 1], 0);  // zero-filled, all of it addressable
    EXPECT_EQ(fb_map(), 1);                             // already mapped
    fb_unmap();
    EXPECT_EQ(CRTCanvas.load(), FB_UNMAPPED);
    fb_unmap();  // twice is harmless
    std::snprintf(fb_device_path, sizeof fb_device_path, "%s", FB_DEVICE_DEFAULT);
}

TEST(FramebufferLayer, AFileThatIsNoFramebufferIsRefused)
{
    char tmpl[] = "/tmp/fb-test-XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    std::snprintf(fb_device_path, sizeof fb_device_path, "%s", tmpl);
    // Differs from the 0 returned above for a missing path: here the open succeeds and the device
    // itself is unusable.
    EXPECT_EQ(fb_open_device(), -1);  // opens, but the information requests fail
    EXPECT_EQ(fbfd, -1);
    unlink(tmpl);
    std::snprintf(fb_device_path, sizeof fb_device_path, "%s", FB_DEVICE_DEFAULT);
}

TEST(FieldIo, NothingToDoWithoutGpio)
{
    // The zeros expected below hold only where the device node is absent.
    if (access(GPIO_DEVICE, F_OK) == 0) GTEST_SKIP() << "this machine has GPIO";
    EXPECT_EQ(gpio_map(), 0);
    EXPECT_EQ(bcm_init(), 0);
    gpio_unmap();
    v_tik(1);
}
