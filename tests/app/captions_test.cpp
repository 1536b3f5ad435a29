// The built-in caption table of language 0.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/captions.h"

// Spoils the caption table and the language number, loads the built-in captions and checks that
// both are set again. The texts are compared exactly, trailing blanks included, and then each
// entry is scanned to its end.
TEST(Captions, BuiltinTextsKeepTheirBlanks)
{
    // The x's make leftovers visible: an entry copied without clearing its tail would fail the
    // last loop.
    std::memset(LangVett, 'x', sizeof LangVett);
    Lang = 7;
    captions_load_builtin();
    EXPECT_EQ(Lang, 0);
    EXPECT_EQ(LangVettLines, 53);
    // Entry 52 is empty but still counts, which makes 53 lines from 0 to 52.
    struct {
        int entry;
        const char* text;
    } const cases[] = {
        {0, "page1"},
        {1, "CONNECT"},
        {6, "stop  MHz."},
        {11, "Punti acquisiti"},
        {13, "continue"},
        {22, "CAL APPLY"},
        {25, "OPEN"},
        {26, " "},
        {32, "???"},
        {35, "10 nHe to 10 mHe"},
        {39, "R.O.S."},
        {47, "FASE"},
        {51, "1 Ohm to 10 KOhm"},
        {52, ""},
    };
    for (const auto& c : cases) EXPECT_STREQ(LangVett[c.entry], c.text) << c.entry;
    EXPECT_EQ(std::string(LangVett[33]), "RLC limits" + std::string(5, ' '));
    EXPECT_EQ(std::string(LangVett[49]), "RLC bridge" + std::string(40, ' '));
    EXPECT_EQ(std::strlen(LangVett[49]), 50u);
    // Every entry is terminated and the rest of its 200 bytes is clear.
    for (int i = 0; i < CAPTION_ENTRIES; ++i)
        for (std::size_t k = std::strlen(LangVett[i]); k < CAPTION_SIZE; ++k) ASSERT_EQ(LangVett[i][k], 0) << i;
}
