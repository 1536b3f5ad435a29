// The edit field: a confirmed text converted into the bound value by kind (saturating at the
// kind's range), and fields on a running page edited through the on-screen keyboard and in
// keyboard mode, by an operator on another thread.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <string>

#include "gui/edit_field.h"
#include "gui/engine_state.h"
#include "gui/text_entry.h"

// The display back end's start-up calls the application body; these cases never start it.
int winmain()
{
    return 0;
}

namespace {

TEST(EditStore, TypedTextBecomesTheValueOfItsKindAndSaturatesInsteadOfWrapping)
{
    struct case_ {
        uint8_t kind;
        int d;
        const char* typed;
        long long integer;  // Byte/Word/Dword and the Aux integers, as stored
        double real;        // Real and Aux4
    };
    static const std::string nines(EDIT_MAX_CHARS, '9');
    const case_ cases[] = {
        {Word, 2, "3.14", 314, 0},
        {Word, 0, "401", 401, 0},
        {Word, 0, "65937", INT16_MAX, 0},  // not 401
        {Word, 0, "-99999", INT16_MIN, 0},
        {Word, 0, "-12", -12, 0},
        {Byte, 0, "300", INT8_MAX, 0},
        {Byte, 1, "-1.5", -15, 0},
        {Aux1, 0, "300", UINT8_MAX, 0},
        {Aux1, 0, "-5", 0, 0},
        {Aux2, 0, "70000", UINT16_MAX, 0},
        {Dword, 0, "99999999999", INT32_MAX, 0},
        {Dword, 3, "1.5", 1500, 0},
        {Aux3, 0, "5000000000", UINT32_MAX, 0},
        {Word, 0, "", 0, 0},  // nothing parses: 0
        {Real, 1, "2.345", 0, 2.3f},
        {Real, 2, "-1.234", 0, -1.23f},
        {Real, 0, nines.c_str(), 0, FLT_MAX},  // past the float range
        {Aux4, 1, "1.26", 0, 1.3f},
    };
    OBJ field{};
    for (const case_& c : cases) {
        field.vartype = c.kind;
        me = &field;
        std::snprintf(edit_string, sizeof edit_string, "%s", c.typed);
        varunion v{};
        EXPECT_EQ(edit_store_entry(v, c.kind, c.d, 1.0f), 1);
        switch (c.kind) {
            case Byte:
                EXPECT_EQ(v.Byte, c.integer) << c.typed;
                break;
            case Aux1:
                EXPECT_EQ(static_cast<uint8_t>(v.Byte), c.integer) << c.typed;
                break;
            case Word:
                EXPECT_EQ(v.Word, c.integer) << c.typed;
                break;
            case Aux2:
                EXPECT_EQ(static_cast<uint16_t>(v.Word), c.integer) << c.typed;
                break;
            case Dword:
                EXPECT_EQ(v.Dword, c.integer) << c.typed;
                break;
            case Aux3:
                EXPECT_EQ(static_cast<uint32_t>(v.Dword), c.integer) << c.typed;
                break;
            case Real:
                EXPECT_FLOAT_EQ(v.Real, static_cast<float>(c.real)) << c.typed;
                break;
            case Aux4:
                EXPECT_DOUBLE_EQ(v.Double, c.real) << c.typed;
                break;
        }
    }
}

TEST(EditStore, TextsAreCutAndTerminatedInsideTheValueAndObjectsStoreNothing)
{
    OBJ field{};
    me = &field;
    varunion v;
    std::memset(&v, 'Z', sizeof v);
    std::snprintf(edit_string, sizeof edit_string, "%s", std::string(EDIT_MAX_CHARS, 'n').c_str());
    EXPECT_EQ(edit_store_entry(v, String, 0, 1.0f), 1);
    EXPECT_EQ(std::strlen(v.String), static_cast<size_t>(VAR_STRING_COPY));
    std::snprintf(edit_string, sizeof edit_string, "vna.cal");
    EXPECT_EQ(edit_store_entry(v, Label, 0, 1.0f), 1);
    EXPECT_STREQ(v.String, "vna.cal");
    std::memset(&v, 'Z', sizeof v);
    EXPECT_EQ(edit_store_entry(v, Object, 0, 1.0f), 0);
    EXPECT_EQ(edit_store_entry(v, NONE, 0, 1.0f), 0);
    EXPECT_EQ(v.String[0], 'Z');
}

}  // namespace
