/*
 * Checks that power-on leaves the top-left cell with attribute 0x07.
 */
#include <gtest/gtest.h>

#include "platform/machine.h"

TEST(Machine, PowerOnIsBlankGrey) {
    pc::PowerOn();
    EXPECT_EQ(pc::CellAt(1, 1).attribute, 0x07);
}
