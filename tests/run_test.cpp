#include <gtest/gtest.h>

#include "app/run.h"
#include "platform/video.h"
#include "tests/platform_fixture.h"

using Cursor = OnFreshMachine;

TEST_F(Cursor, HideAndShowChangeOnlyTheOffBit) {
    struct Case {
        uint8_t start, end;
    };
    for (const Case k : {Case{0x06, 0x07}, Case{0x26, 0x07}, Case{0x00, 0x0F}, Case{0xC5, 0x99}}) {
        SetCursorShape(k.start, k.end);
        HideCursor();
        EXPECT_EQ(GetCursorShape().start, k.start | 0x20);
        HideCursor();
        EXPECT_EQ(GetCursorShape().start, k.start | 0x20) << "twice changes nothing";
        ShowCursor();
        EXPECT_EQ(GetCursorShape().start, k.start & ~0x20);
        ShowCursor();
        EXPECT_EQ(GetCursorShape().start, k.start & ~0x20);
        EXPECT_EQ(GetCursorShape().end, k.end);
    }
}
