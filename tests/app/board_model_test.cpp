// The board generation from a processor description.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/startup.h"

namespace {
// Writes each processor description to a cpuinfo file in a temporary directory of its own and
// checks which board determine_raspberry_model_from reads out of it. SetUp makes the directory and
// the path, model_of fills the file and passes its path on, and TearDown removes both after each
// test.
class board_model : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/quesmar-cpuinfo-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/cpuinfo";
    }
    void TearDown() override
    {
        // The file goes first because rmdir takes only an empty directory. A test that wrote no
        // file just makes remove fail, which is ignored.
        std::remove(path_.c_str());
        rmdir(dir_.c_str());
    }
    int model_of(const std::string& text)
    {
        // Mode "w" empties the file for each table row, and fclose flushes the text before it is
        // read back by path.
        std::FILE* f = std::fopen(path_.c_str(), "w");
        std::fputs(text.c_str(), f);
        std::fclose(f);
        return determine_raspberry_model_from(path_.c_str());
    }
    std::string dir_, path_;
};
}  // namespace

TEST_F(board_model, FromTheHardwareLine)
{
    struct {
        const char* what;
        std::string text;
        int model;
    } const cases[] = {
        {"BCM2711", "processor\t: 0\nHardware\t: BCM2711\nRevision\t: c03111\n", RASPBERRY_CM4},
        {"BCM2835", "processor\t: 0\nHardware\t: BCM2835\nModel\t: BCM2711 lookalike\n", RASPBERRY_CM3},
        {"other board", "Hardware\t: sun50i\n", ERROR_UNKOWN_MODEL},
        {"no hardware line: the last text read decides", "processor\t: 0\nmodel\t: BCM2711\n", RASPBERRY_CM4},
        {"no hardware line, nothing known", "processor\t: 0\nflags\t: fpu\n\n", ERROR_UNKOWN_MODEL},
        {"empty file", "", ERROR_UNKOWN_MODEL},
        {"very long line before it", std::string(5000, 'x') + "\nHardware : BCM2835\n", RASPBERRY_CM3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(model_of(c.text), c.model);
    }
}

TEST_F(board_model, MissingFileIsAReadError)
{
    EXPECT_EQ(determine_raspberry_model_from((dir_ + "/none").c_str()), ERROR_READING_MODEL);
}
