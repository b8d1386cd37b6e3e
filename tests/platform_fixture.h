// A fresh emulated PC on the simulation host for in-process tests.
#pragma once

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/machine.h"
#include "sim/host_sim.h"

class OnFreshMachine : public ::testing::Test {
  protected:
    void SetUp() override { Reset({}); }

    // Starts again with these key presses (each gap ms after the last was taken).
    void Reset(std::vector<SimKeyPress> presses, int64_t gap = 0) {
        SimConfig c;
        c.presses = std::move(presses);
        c.keyGapMs = gap;
        SimReset(c);
        ConsoleStartUp();
    }

    // Fills the screen with a pattern: row r, column c holds 'A' + (r + c) % 26 in attribute r.
    static void FillPattern() {
        for (int r = 1; r <= pc::kRows; ++r)
            for (int c = 1; c <= pc::kColumns; ++c)
                pc::CellAt(c, r) = {static_cast<uint8_t>('A' + (r + c) % 26), static_cast<uint8_t>(r)};
    }
    static uint8_t PatternChar(int c, int r) { return static_cast<uint8_t>('A' + (r + c) % 26); }

    static int Column() { return pc::TheMachine.cursorColumn; }
    static int Row() { return pc::TheMachine.cursorRow; }
};

inline SimKeyPress Press(uint8_t code) { return {{code, 0}, 1, 0}; }
inline SimKeyPress ExtendedPress(uint8_t scan) { return {{0, scan}, 2, 0}; }
