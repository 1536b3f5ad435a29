// The object model: registration, the execution sequence and its events, write-back.
#include <gtest/gtest.h>

#include "gui/engine_state.h"

TEST(Objects, RecordsHaveTheirSizes)
{
    EXPECT_EQ(sizeof(varunion), 64u);
}
