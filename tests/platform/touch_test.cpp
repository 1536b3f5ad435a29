// The calibration record (/etc/touch.conf) and the window-to-canvas mapping.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "graphics/canvas.h"
#include "platform/display.h"
#include "platform/touch.h"

namespace {
// The record as the panel's set-up tool writes it: valid 1, dx 10, dy -5, sx = sy = 1.1.
const unsigned char example_record[20] = {
    0x01, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0xFB, 0xFF,
    0xFF, 0xFF, 0xCD, 0xCC, 0x8C, 0x3F, 0xCD, 0xCC, 0x8C, 0x3F,
};

// Points the process-wide touch_conf_path at a fresh directory, so no test touches the system's
// record. The file itself is missing until a test calls write().
class calibration_file : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the X's in place, so this must be a writable array.
        char tmpl[] = "/tmp/touch-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/touch.conf";
        std::snprintf(touch_conf_path, sizeof touch_conf_path, "%s", path_.c_str());
    }
    void TearDown() override
    {
        // The file goes first, since rmdir removes only an empty directory; if no test wrote it,
        // remove just fails.
        std::remove(path_.c_str());
        rmdir(dir_.c_str());
        std::snprintf(touch_conf_path, sizeof touch_conf_path, "%s", TOUCH_CONF_DEFAULT);
    }
    // Replaces the whole file; an n below 20 makes a short record.
    void write(const unsigned char* bytes, std::size_t n)
    {
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes, 1, n, f);
        std::fclose(f);
    }
    std::string dir_, path_;
};
}  // namespace

TEST(TouchRecord, DecodesTheTwentyBytes)
{
    // Fields are little-endian: FB FF FF FF reads as -5, CD CC 8C 3F as the float nearest 1.1.
    TOUCH t = touch_from_bytes(example_record);
    EXPECT_EQ(t.valid, 1);
    EXPECT_EQ(t.dx, 10);
    EXPECT_EQ(t.dy, -5);
    EXPECT_FLOAT_EQ(t.sx, 1.1f);
    EXPECT_FLOAT_EQ(t.sy, 1.1f);
}

TEST(TouchRecord, DefaultPathIsTheSystemFile)
{
    EXPECT_STREQ(TOUCH_CONF_DEFAULT, "/etc/touch.conf");
}

TEST_F(calibration_file, ReadsTheRecord)
{
    write(example_record, sizeof example_record);
    EXPECT_EQ(read_touch_calibration(), 1);
    EXPECT_EQ(touch.valid, 1);
    EXPECT_EQ(touch.dx, 10);
    EXPECT_EQ(touch.dy, -5);
    EXPECT_FLOAT_EQ(touch.sx, 1.1f);
}

TEST_F(calibration_file, MissingOrShortFileIsNeutral)
{
    // Starts from values that are not neutral, so the checks show that a failed read resets them.
    touch = TOUCH{1, 3, 4, 2.0f, 2.0f};
    EXPECT_EQ(read_touch_calibration(), 0);  // no file
    EXPECT_EQ(touch.valid, 0);
    EXPECT_EQ(touch.dx, 0);
    EXPECT_EQ(touch.dy, 0);
    EXPECT_FLOAT_EQ(touch.sx, 1.0f);
    EXPECT_FLOAT_EQ(touch.sy, 1.0f);
    // Twelve bytes hold valid, dx and dy whole but no scale; dx staying 0 shows that nothing is
    // taken from a partial record.
    write(example_record, 12);
    EXPECT_EQ(read_touch_calibration(), 0);  // a short record is no record
    EXPECT_EQ(touch.valid, 0);
    EXPECT_EQ(touch.dx, 0);
}

TEST(TouchMapping, RawAndCalibrated)
{
    crtx = 1024;
    crty = 600;
    ScalaX = ScalaY = 1.0f;
    touch = TOUCH{0, 10, -5, 1.1f, 1.1f};  // not valid: raw coordinates
    EXPECT_EQ(touch_map_x(100), 100);
    EXPECT_EQ(touch_map_y(50), 50);
    touch.valid = 1;
    EXPECT_EQ(touch_map_x(100), 47);   // (int)(512 + (90 - 512) × 1.1)
    EXPECT_EQ(touch_map_y(50), 30);    // (int)(300 + (55 - 300) × 1.1)
    // 522 - 10 is the centre, 512, so the scale multiplies zero.
    EXPECT_EQ(touch_map_x(522), 512);  // the centre stays put
    // touch is global: neutral again for whatever runs next in this process.
    touch = TOUCH{0, 0, 0, 1.0f, 1.0f};
}

TEST(TouchMapping, TruncatesTowardsZeroAndDividesByTheWindowScale)
{
    // 512 + (0 - 512) × 1.1 = -51.2 → -51, not -52.
    EXPECT_EQ(touch_map(0, 0, 1.1f, 1, 1024, 1.0f), -51);
    // With valid 0 only the window scale counts: 300 / 2.0 = 150.
    EXPECT_EQ(touch_map(300, 0, 1.0f, 0, 1024, 2.0f), 150);
}
