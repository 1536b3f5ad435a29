// The program's start: options, the split of its own path, the working directory.
#include <gtest/gtest.h>

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "platform/display.h"
#include "platform/input.h"
#include "runtime/serial.h"

namespace {
class command_line : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
        WindowWidth = DESIGN_WINDOW_WIDTH;
        WindowHeight = DESIGN_WINDOW_HEIGHT;
        WINDOWNAME[0] = WINDOWTIME[0] = WINDOWAUX1[0] = WINDOWAUX2[0] = parameter[0] = '\0';
    }
    void TearDown() override { ASSERT_EQ(chdir(cwd_), 0); }

    // Runs the start-up preparation on a command line.
    void start(std::vector<std::string> args)
    {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        prepare_start(static_cast<int>(args.size()), argv.data());
    }
    char cwd_[PATH_MAX];
};
}  // namespace

TEST_F(command_line, OptionsOneByOne)
{
    struct {
        const char* arg;
        int width, height;
        const char* title;
    } const cases[] = {
        {"--w800", 800, 600, ""},       {"--h480", 1024, 480, ""},
        {"--f", 1024, 3000, ""},        {"--tMy title", 1024, 600, "My title"},
        {"abc--w5", 0, 600, ""},                                 // the number is read from the fourth character: "--w5"
        {"--w12abc", 12, 600, ""},      {"--wide", 0, 600, ""},  // no number reads as 0
        {"--w99999999999", 0, 600, ""},                          // beyond an int: no number either
        {"--w-3", -3, 600, ""},         {"x--f", 1024, 3000, ""},  // a marker anywhere in the argument decides
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        WindowWidth = 1024;
        WindowHeight = 600;
        WINDOWNAME[0] = '\0';
        process(c.arg);
        EXPECT_EQ(WindowWidth, c.width);
        EXPECT_EQ(WindowHeight, c.height);
        EXPECT_STREQ(WINDOWNAME, c.title);
    }
}

TEST_F(command_line, TextOptionsAndCase)
{
    process("--TA|B");
    EXPECT_STREQ(WINDOWTIME, "A B");
    EXPECT_STREQ(WINDOWNAME, "");  // "--t" and "--T" differ
    process("--Aone|two|");
    EXPECT_STREQ(WINDOWAUX1, "one two ");
    process("--Bx");
    EXPECT_STREQ(WINDOWAUX2, "x");
    process("--ta|b");
    EXPECT_STREQ(WINDOWNAME, "a|b");  // the title keeps its bars
}

TEST_F(command_line, LongTextsAreCut)
{
    std::string title = "--t" + std::string(200, 'x');
    process(title.c_str());
    EXPECT_EQ(std::strlen(WINDOWNAME), 79u);
    std::string t = "--T" + std::string(300, 'y');
    process(t.c_str());
    EXPECT_EQ(std::strlen(WINDOWTIME), 79u);
    EXPECT_EQ(std::strlen(unask(std::string(500, 'z').c_str())), 199u);
}

TEST_F(command_line, OtherArgumentsAreCollected)
{
    process("alpha");
    process("beta");
    EXPECT_STREQ(parameter, "alpha beta ");
    std::string big(150, 'p');
    process(big.c_str());
    process(big.c_str());  // would pass 279 characters: left out
    EXPECT_LE(std::strlen(parameter), 279u);
    EXPECT_EQ(std::strlen(parameter), 11u + 151u);
}

TEST_F(command_line, PortDeviceNamesTheAnalyzerPort)
{
    process("--p/dev/ttyACM0");
    EXPECT_STREQ(vna_port_device, "/dev/ttyACM0");
    EXPECT_STREQ(com3.device, "/dev/ttyACM0");
    EXPECT_EQ(WindowWidth, 1024);
}

TEST_F(command_line, DesignSizeStaysWhateverTheOptionsSay)
{
    start({"./prog", "--w800", "--h480"});
    EXPECT_EQ(WindowWidth, 800);
    EXPECT_EQ(WindowHeight, 480);
    EXPECT_EQ(WindowWidthSource, 1024);
    EXPECT_EQ(WindowHeightSource, 600);
    EXPECT_STREQ(MyDir, ".");
    EXPECT_STREQ(MyName, "prog");
    EXPECT_EQ(_touch.load(), 1);
    EXPECT_EQ(_doubleclick.load(), 0);
}

TEST_F(command_line, ProgramDirectoryBecomesTheWorkingDirectory)
{
    char tmpl[] = "/tmp/quesmar-start-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    char real[PATH_MAX];
    ASSERT_NE(realpath(tmpl, real), nullptr);
    std::string self = std::string(real) + "/prog";
    start({self});
    EXPECT_STREQ(MyDir, real);
    EXPECT_STREQ(MyName, "prog");
    char now[PATH_MAX];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_STREQ(now, real);
    ASSERT_EQ(chdir(cwd_), 0);
    rmdir(real);
}

TEST_F(command_line, SlashOnlyAtTheStartKeepsTheWholePath)
{
    start({"/prog"});
    EXPECT_STREQ(MyDir, "/prog");
    EXPECT_STREQ(MyName, "/prog");
    char now[PATH_MAX];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_STREQ(now, cwd_);  // "/prog" cannot be entered: the start directory stays
}

// A directory longer than MyDir holds is entered by its whole path: cutting it at 118
// characters would name another directory (made here, to be sure it is not the one entered).
TEST_F(command_line, LongProgramPathIsEnteredWhole)
{
    char tmpl[] = "/tmp/quesmar-long-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    char real[PATH_MAX];
    ASSERT_NE(realpath(tmpl, real), nullptr);
    std::string base = std::string(real) + "/";
    std::string cut = base + std::string(118 - base.size(), 'a');  // what a cut copy would name
    std::string whole = cut + std::string(40, 'b');
    ASSERT_EQ(mkdir(cut.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(whole.c_str(), 0700), 0);
    const std::string name(200, 'p');  // a long program name is kept whole too
    start({whole + "/" + name});
    char now[PATH_MAX];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_EQ(std::string(now), whole);
    EXPECT_STREQ(MyDir, ".");
    EXPECT_EQ(std::string(MyName), name);
    ASSERT_EQ(chdir(cwd_), 0);
    rmdir(whole.c_str());
    rmdir(cut.c_str());
    rmdir(real);
}

TEST_F(command_line, UnderscoresOfTheTitleBecomeBlanks)
{
    std::strcpy(WindowName, "Quesmar_64_App");
    start({"./prog"});
    EXPECT_STREQ(WindowName, "Quesmar 64 App");
}
