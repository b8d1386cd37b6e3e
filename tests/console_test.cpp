/*
 * Checks the text console and video calls against the in-process machine: a test sets up cursor,
 * attribute, cells or key presses, makes its calls, then compares the cells, the cursor, the
 * hardware state or the virtual clock. Positions count from 1 on a screen of 80 columns by 25
 * rows. FillKnownScreen puts down characters that KnownCharacter can tell again by position, which
 * is how a scroll or a stray write shows. A test that loops over cases has to reset the machine,
 * or set again whatever the case before it changed.
 */
#include <gtest/gtest.h>

#include "platform/machine_state.h"
#include "platform/console.h"
#include "platform/video.h"
#include "tests/support.h"

using Console = OnFreshMachine;

TEST_F(Console, StartUpTakesTheAttributeUnderTheCursorWithoutBlink) {
    // 0x9E is 0x1E with the blink bit, 0x80, set. The cell must be in place before ConsoleStartUp,
    // which takes the attribute from it.
    pc::CellToChange(5, 7).attribute = 0x9E;
    MoveCursor(5, 7);
    ConsoleStartUp();
    EXPECT_EQ(TextAttribute(), 0x1E);
}

TEST_F(Console, PrintableCharacterTakesTextAttributeAndAdvances) {
    SetTextAttribute(0x4E);
    MoveCursor(10, 3);
    WriteChar('x');
    EXPECT_EQ(pc::CellAt(10, 3).character, 'x');
    EXPECT_EQ(pc::CellAt(10, 3).attribute, 0x4E);
    EXPECT_EQ(Column(), 11);
    EXPECT_EQ(Row(), 3);
}

TEST_F(Console, EscAndFormFeedAreGlyphs) {
    MoveCursor(1, 1);
    WriteChar(27);
    WriteChar(12);
    EXPECT_EQ(pc::CellAt(1, 1).character, 27);
    EXPECT_EQ(pc::CellAt(2, 1).character, 12);
    // Both codes took a cell and moved the cursor on, so two writes from column 1 end in column 3.
    EXPECT_EQ(Column(), 3);
}

TEST_F(Console, WritingColumn80WrapsToTheNextRow) {
    FillKnownScreen();
    MoveCursor(80, 10);
    WriteChar('z');
    EXPECT_EQ(pc::CellAt(80, 10).character, 'z');
    // The wrap comes with the write to column 80 itself; the cursor does not linger there until
    // the next character.
    EXPECT_EQ(Column(), 1);
    EXPECT_EQ(Row(), 11);
    EXPECT_EQ(pc::CellAt(1, 1).character, KnownCharacter(1, 1)) << "no scroll";
}

TEST_F(Console, WritingTheBottomRightCellScrollsTheScreen) {
    FillKnownScreen();
    SetTextAttribute(0x1F);
    MoveCursor(80, 25);
    WriteChar('z');
    EXPECT_EQ(Column(), 1);
    EXPECT_EQ(Row(), 25);
    // The character is stored before the scroll, so it ends up one row higher than it was written.
    EXPECT_EQ(pc::CellAt(80, 24).character, 'z');
    EXPECT_EQ(pc::CellAt(1, 1).character, KnownCharacter(1, 2)) << "row 2 moved up";
    for (int c = 1; c <= 80; ++c) {
        EXPECT_EQ(pc::CellAt(c, 25).character, ' ');
        // The row that scrolls in takes the current text attribute, not that of the row above it.
        EXPECT_EQ(pc::CellAt(c, 25).attribute, 0x1F);
    }
}

TEST_F(Console, ControlCharacters) {
    struct Case {
        const char* name;
        int column, row;
        uint8_t code;
        int wantColumn, wantRow;
        bool scrolled;
    };
    const Case cases[] = {
        {"BS moves left", 5, 4, 8, 4, 4, false},
        {"BS in column 1 does nothing", 1, 4, 8, 1, 4, false},
        {"CR goes to column 1", 50, 9, 13, 1, 9, false},
        {"LF goes down and keeps the column", 50, 9, 10, 50, 10, false},
        {"LF on row 25 scrolls instead", 50, 25, 10, 50, 25, true},
        {"BEL moves nothing", 50, 9, 7, 50, 9, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A case may leave the screen scrolled and the cursor moved, so the next one starts from a
        // new machine.
        Reset({});
        FillKnownScreen();
        SetTextAttribute(0x2A);
        MoveCursor(k.column, k.row);
        WriteChar(k.code);
        EXPECT_EQ(Column(), k.wantColumn);
        EXPECT_EQ(Row(), k.wantRow);
        // Nothing is erased or written by a control character.
        const int shift = k.scrolled ? 1 : 0;
        // After a scroll, row r holds what row r + 1 held: row 24 is compared with the old row 25,
        // and the loop stops there because row 25 is new. Without a scroll all 25 rows must be as
        // they were.
        for (int r = 1; r <= 25 - shift; ++r)
            for (int c = 1; c <= 80; ++c) ASSERT_EQ(pc::CellAt(c, r).character, KnownCharacter(c, r + shift));
        if (k.scrolled) {
            EXPECT_EQ(pc::CellAt(1, 25).character, ' ');
            EXPECT_EQ(pc::CellAt(80, 25).attribute, 0x2A);
        }
    }
}

TEST_F(Console, MoveCursorIgnoresPositionsOffTheWindow) {
    MoveCursor(7, 8);
    // 0 and 81 lie just outside the columns, 0 and 26 just outside the rows. A bad coordinate
    // cancels the whole move: {0, 1} must not take the cursor to row 1 either.
    const int offWindow[][2] = {{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-5, 300}, {256 + 7, 8}};
    for (const auto& p : offWindow) {
        MoveCursor(p[0], p[1]);
        EXPECT_EQ(Column(), 7);
        EXPECT_EQ(Row(), 8);
    }
    MoveCursor(80, 25);
    EXPECT_EQ(Column(), 80);
    EXPECT_EQ(Row(), 25);
}

TEST_F(Console, ForegroundAndBackgroundBits) {
    struct Case {
        bool foreground;
        uint8_t before;
        int colour;
        uint8_t after;
    };
    // Foreground 20 on 0x10: 20 mod 16 is 4, and being above 15 it sets blink, so 0x10 + 0x04 +
    // 0x80 = 0x94. Background 9 on 0x8F: 9 mod 8 is 1, which goes into bits 4 to 6 and gives 0x9F;
    // the blink there was set before and is not touched.
    const Case cases[] = {
        {true, 0x1F, 4, 0x14},    // background kept
        {true, 0x9F, 4, 0x14},    // blink cleared
        {true, 0x10, 20, 0x94},   // 16-255: colour mod 16 and blink set
        {true, 0x00, 255, 0x8F},  //
        {true, 0x70, 16, 0xF0},   //
        {false, 0x8F, 9, 0x9F},   // background mod 8, blink and foreground kept
        {false, 0x1F, 0, 0x0F},   //
        {false, 0x0E, 7, 0x7E},   //
    };
    for (const Case& k : cases) {
        SetTextAttribute(k.before);
        if (k.foreground)
            SetForeground(k.colour);
        else
            SetBackground(k.colour);
        // The cast makes the attribute print as a number; a uint8_t would go to the stream as a
        // character.
        EXPECT_EQ(TextAttribute(), k.after) << (k.foreground ? "fg " : "bg ") << k.colour << " on " << int(k.before);
    }
}

TEST_F(Console, ClearScreenAndClearToLineEnd) {
    FillKnownScreen();
    SetTextAttribute(0x30);
    MoveCursor(40, 3);
    ClearToLineEnd();
    EXPECT_EQ(Column(), 40);
    EXPECT_EQ(pc::CellAt(39, 3).character, KnownCharacter(39, 3));
    for (int c = 40; c <= 80; ++c) EXPECT_EQ(pc::CellAt(c, 3).attribute, 0x30);
    // The clearing stops at column 80 and does not run on into the next row.
    EXPECT_EQ(pc::CellAt(40, 4).character, KnownCharacter(40, 4));

    ClearScreen();
    // Unlike ClearToLineEnd, which leaves the cursor where it was, ClearScreen takes it to the top
    // left.
    EXPECT_EQ(Column(), 1);
    EXPECT_EQ(Row(), 1);
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            ASSERT_EQ(pc::CellAt(c, r).character, ' ');
            ASSERT_EQ(pc::CellAt(c, r).attribute, 0x30);
        }
}

TEST_F(Console, InsertLine) {
    FillKnownScreen();
    SetTextAttribute(0x47);
    MoveCursor(33, 25);
    InsertLine();  // on row 25 only that row is blanked
    EXPECT_EQ(Column(), 33);
    EXPECT_EQ(pc::CellAt(1, 24).character, KnownCharacter(1, 24));
    EXPECT_EQ(pc::CellAt(1, 25).character, ' ');
    EXPECT_EQ(pc::CellAt(80, 25).attribute, 0x47);

    // The first insertion blanked row 25, so the known screen is put back before the second.
    FillKnownScreen();
    MoveCursor(2, 10);
    InsertLine();
    EXPECT_EQ(Row(), 10);
    EXPECT_EQ(pc::CellAt(5, 9).character, KnownCharacter(5, 9));
    EXPECT_EQ(pc::CellAt(5, 10).character, ' ');
    EXPECT_EQ(pc::CellAt(5, 11).character, KnownCharacter(5, 10));
    // Rows 10 to 24 each moved down by one, and the old row 25 fell off the bottom.
    EXPECT_EQ(pc::CellAt(5, 25).character, KnownCharacter(5, 24));
}

TEST_F(Console, PausesAdvanceVirtualTime) {
    Pause(15);
    Pause(0);
    Pause(10);
    // 15 + 0 + 10: a pause of 0 is allowed and takes no time.
    EXPECT_EQ(SimNow(), 25);
}

TEST_F(Console, APauseAfterAWaitForAKeyWaitsItsWholeTime) {
    Reset({Press('a')}, 30);
    Pause(10);
    EXPECT_EQ(ReadKeyCode(), 'a');  // waits from 10 to 30
    ASSERT_EQ(SimNow(), 30);
    // Counted on from the end of the first pause, this one would be due at 20, which is already
    // past, and would take no time. The wait for the key breaks the run, so it counts from 30 and
    // ends at 40.
    Pause(10);
    EXPECT_EQ(SimNow(), 40);
}

// A busy machine wakes the program late from its pauses: a run of them keeps
// its deadlines all the same (and the tones between them with it), unless
// the wake was so late that the program was stalled, which starts the
// schedule again.
TEST_F(Console, ARunOfPausesKeepsItsDeadlinesWhenTheHostWakesLate) {
    struct Case {
        const char* name;
        int64_t late, wantEnd;
    };
    // The pauses are 150 and 100 ms, and each wakes late by the same amount. 80 ms late, the first
    // ends at 230, but the second is still due at 250 and wakes at 330. 2000 ms late, the first
    // ends at 2150; the second is then due at 2250 and wakes at 4250.
    const Case cases[] = {
        {"on time", 0, 250},
        {"80 ms late: the second pause ends where the run says", 80, 250 + 80},
        {"a stall of 2 s: the second pause starts from the wake", 2000, 150 + 2000 + 100 + 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimConfig config;
        config.lateWakeMs = c.late;
        StartFreshMachine(config);
        const int64_t start = SimNow();
        Pause(150);
        Pause(100);
        EXPECT_EQ(SimNow() - start, c.wantEnd);
    }
}

TEST_F(Console, ToneAtEighteenHertzOrLessChangesNothing) {
    StartTone(400);
    // The refused tone does not silence the one before it: 400 Hz goes on until StopTone.
    StartTone(18);
    EXPECT_EQ(pc::TheMachine.toneHz, 400);
    StopTone();
    EXPECT_EQ(pc::TheMachine.toneHz, 0);
}

TEST_F(Console, RandomBelow) {
    SeedRandom();
    // No number lies below 0 here, yet the call must return, and gives 0.
    EXPECT_EQ(RandomBelow(0), 0);
    int seen[9] = {};
    for (int i = 0; i < 900; ++i) {
        const int r = RandomBelow(9);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 9);
        ++seen[r];
    }
    // 900 draws over 9 values average 100 each, with a standard deviation of about 9, so a fair
    // generator practically never falls to 50.
    for (int n : seen) EXPECT_GT(n, 50);
}

TEST_F(Console, ExtendedKeyGivesZeroThenItsScanCodeAtOnce) {
    Reset({ExtendedPress(pc::kScanUp), Press('a')}, 100);
    EXPECT_EQ(ReadKeyCode(), 0);
    const int64_t at = SimNow();
    // Both codes belong to one press, so the second is ready without a gap and the clock must not
    // move. A caller that reads 0 has to read once more, or it would take the scan code for a key
    // of its own.
    EXPECT_TRUE(KeyWaiting());
    EXPECT_EQ(ReadKeyCode(), pc::kScanUp);
    EXPECT_EQ(SimNow(), at);
    EXPECT_FALSE(KeyWaiting());
    EXPECT_EQ(ReadKeyCode(), 'a');
    EXPECT_EQ(SimNow(), at + 100) << "the next press comes a gap after the previous one was taken";
}

TEST_F(Console, EndProgramWritesNothing) {
    FillKnownScreen();
    MoveCursor(9, 9);
    try {
        EndProgram(3);
        // Reached only if EndProgram returns. Under test it ends by throwing SimEnded, which
        // leaves the machine there to be looked at afterwards.
        FAIL();
    } catch (const SimEnded& e) {
        EXPECT_EQ(e.code, 3);
    }
    EXPECT_EQ(pc::CellAt(9, 9).character, KnownCharacter(9, 9));
    EXPECT_EQ(Column(), 9);
}

using Video = OnFreshMachine;

TEST_F(Video, DacDefaultsOfTextMode) {
    struct Case {
        int entry;
        uint8_t r, g, b;
    };
    // Entries 0 to 63 hold two bits per colour: bits 0 to 2 add 0x2A to blue, green and red, bits
    // 3 to 5 add 0x15 in the same order. 20 is 16 + 4: green 0x15 and red 0x2A.
    const Case cases[] = {{0, 0, 0, 0},          {1, 0, 0, 0x2A},       {7, 0x2A, 0x2A, 0x2A},
                          {20, 0x2A, 0x15, 0},   {56, 0x15, 0x15, 0x15}, {57, 0x15, 0x15, 0x3F},
                          {62, 0x3F, 0x3F, 0x15}, {63, 0x3F, 0x3F, 0x3F}, {64, 0, 0, 0},
                          {255, 0, 0, 0}};
    for (const Case& k : cases) {
        const pc::DacColour d = ReadDacEntry(static_cast<uint8_t>(k.entry));
        EXPECT_EQ(d.red, k.r) << k.entry;
        EXPECT_EQ(d.green, k.g) << k.entry;
        EXPECT_EQ(d.blue, k.b) << k.entry;
    }
    // A text colour reaches the DAC through this map. Colour 6 goes to entry 20, whose 0x2A, 0x15,
    // 0 widen from six bits to 0xAA, 0x55, 0: brown where entry 6 would be dark yellow.
    const uint8_t map[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pc::TheMachine.attributeMap[i], map[i]);
    EXPECT_EQ(pc::TextColourRgb(6), 0xAA5500u) << "brown";
    EXPECT_EQ(pc::TextColourRgb(15), 0xFFFFFFu);
    EXPECT_TRUE(pc::TheMachine.blinkEnabled);
}

TEST_F(Video, DacEntryWrittenReadsBack) {
    // Three different values, so that swapped colours would show; 63 is the most that six bits
    // hold.
    WriteDacEntry(200, 1, 2, 63);
    const pc::DacColour d = ReadDacEntry(200);
    EXPECT_EQ(d.red, 1);
    EXPECT_EQ(d.green, 2);
    EXPECT_EQ(d.blue, 63);
}

TEST_F(Video, CellReadBackIsWhatWriteCharWrote) {
    SetTextAttribute(0x5B);
    MoveCursor(12, 12);
    WriteChar(0xDB);
    // WriteChar moved the cursor on, so it has to go back before the cell can be read.
    MoveCursor(12, 12);
    const pc::Cell c = ReadCellAtCursor();
    EXPECT_EQ(c.character, 0xDB);
    EXPECT_EQ(c.attribute, 0x5B);
}

TEST_F(Video, CellWrittenInPlaceIsAGlyphAndTheCursorStays) {
    FillKnownScreen();
    // These are codes that WriteChar obeys instead of drawing, written in the cell where WriteChar
    // would scroll.
    for (uint8_t code : {uint8_t{7}, uint8_t{8}, uint8_t{10}, uint8_t{13}}) {
        MoveCursor(80, 25);
        WriteCellAtCursor(code, 0x8F);
        EXPECT_EQ(pc::CellAt(80, 25).character, code);
        EXPECT_EQ(pc::CellAt(80, 25).attribute, 0x8F);
        EXPECT_EQ(Column(), 80);
        EXPECT_EQ(Row(), 25);
        EXPECT_EQ(pc::CellAt(1, 1).character, KnownCharacter(1, 1)) << "no scroll";
    }
}

TEST_F(Video, CursorShape) {
    const CursorShape s = GetCursorShape();
    EXPECT_EQ(s.start, 6);
    EXPECT_EQ(s.end, 7);
    SetCursorShape(0x26, 7);
    EXPECT_EQ(GetCursorShape().start, 0x26);
    EXPECT_EQ(GetCursorShape().end, 7);
}

TEST_F(Video, HideAndShowCursorChangeOnlyTheOffBit) {
    struct Case {
        uint8_t start, end;
    };
    // 0x26 starts with the cursor already off, so showing it must give 0x06. 0xC5 and 0x99 carry
    // other high bits, which have to survive.
    for (const Case k : {Case{0x06, 0x07}, Case{0x26, 0x07}, Case{0x00, 0x0F}, Case{0xC5, 0x99}}) {
        SetCursorShape(k.start, k.end);
        HideCursor();
        EXPECT_EQ(GetCursorShape().start, k.start | pc::kCursorOffBit);
        HideCursor();
        EXPECT_EQ(GetCursorShape().start, k.start | pc::kCursorOffBit) << "twice changes nothing";
        ShowCursor();
        EXPECT_EQ(GetCursorShape().start, k.start & ~pc::kCursorOffBit);
        ShowCursor();
        EXPECT_EQ(GetCursorShape().start, k.start & ~pc::kCursorOffBit);
        EXPECT_EQ(GetCursorShape().end, k.end);
    }
}

TEST_F(Video, TheShapeFoundFirstIsPutBack) {
    SetCursorShape(0x0D, 0x0E);
    HideCursor();
    ShowCursor();
    SetCursorShape(0x01, 0x02);
    HideCursor();
    // The shape from before the first HideCursor comes back, not the one the second HideCursor
    // met. SetCursorShape alone does not count as finding one, or the new machine's 6 and 7 would
    // return.
    RestoreCursorAtStart();
    EXPECT_EQ(GetCursorShape().start, 0x0D);
    EXPECT_EQ(GetCursorShape().end, 0x0E);
}
