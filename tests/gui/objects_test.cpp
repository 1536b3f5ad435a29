// The object model: registration, the execution sequence and its events, write-back.
#include <gtest/gtest.h>

#include "gui/engine_state.h"

TEST(Objects, RecordsHaveTheirSizes)
{
    EXPECT_EQ(sizeof(varunion), 64u);
}

// The display library asks for the application body; these tests have none.
int winmain()
{
    return 0;
}
