// What the in-process tests share: a fresh machine on the simulation host
// with scripted keys, the platform trace taken in memory, and a screen of
// known content.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "sim/host_sim.h"

// ---------------------------------------------------------------------------
// A fresh machine

// Powers a simulated PC on in this process (the host's reset) and starts the
// modules as the program's start does, so every module's state is back where
// the program starts: the interpreter at its start, the message at position
// 0, every answer empty, the random generator seeded with config.seed.
void StartFreshMachine(const SimConfig& config = SimConfig{});

// The same with a key script (as --keys takes it), the first press gapMs
// after the start and each next one gapMs after the last was taken. Keys that
// run out end the run after 100 s of waiting, longer than a whole cycle of
// the scrolling message.
void StartFreshMachine(const std::string& keys, int64_t gapMs = 0);

inline SimKeyPress Press(uint8_t code) { return {{code, 0}, 1, 0}; }
inline SimKeyPress ExtendedPress(uint8_t scan) { return {{0, scan}, 2, 0}; }

class OnFreshMachine : public ::testing::Test {
  protected:
    void SetUp() override { Reset({}); }

    // Starts again with these key presses (each gap ms after the last was taken).
    void Reset(std::vector<SimKeyPress> presses, int64_t gap = 0) {
        SimConfig c;
        c.presses = std::move(presses);
        c.keyGapMs = gap;
        StartFreshMachine(c);
    }

    static int Column() { return pc::TheMachine.cursorColumn; }
    static int Row() { return pc::TheMachine.cursorRow; }
};

// ---------------------------------------------------------------------------
// The trace

// One trace line: its virtual millisecond and the operation with its
// arguments and result, as the platform wrote it.
struct TraceLine {
    long ms;
    std::string op;
};

// Takes every platform operation into memory while it lives.
class TraceCapture {
  public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // Each line as "<ms> <operation>", so far.
    std::vector<std::string> Lines();
    // Each line without its time.
    std::vector<std::string> Ops();
    // How many operations start with prefix.
    int Count(const std::string& prefix);
    // Stops taking and returns what was taken, each line with its time.
    std::vector<TraceLine> Stop();

  private:
    FILE* file_ = nullptr;
    char* buffer_ = nullptr;
    size_t size_ = 0;
};

// ---------------------------------------------------------------------------
// The known screen

// A character that differs from its neighbours, from the one a row above or
// below, and from a blank, in every cell.
inline uint8_t KnownCharacter(int column, int row) { return static_cast<uint8_t>('A' + (column + 3 * row) % 26); }

constexpr uint8_t kKnownAttribute = 0x4E;  // yellow on red, unlike any blank the program writes

// Fills the whole screen with the known content.
inline void FillKnownScreen() {
    pc::SetUpMachine([](pc::Machine& m) {
        for (int row = 1; row <= pc::kRows; ++row)
            for (int column = 1; column <= pc::kColumns; ++column)
                m.cells[row - 1][column - 1] = {KnownCharacter(column, row), kKnownAttribute};
    });
}

inline bool CellIs(int column, int row, uint8_t character, uint8_t attribute) {
    const pc::Cell c = pc::CellAt(column, row);
    return c.character == character && c.attribute == attribute;
}

inline bool CellIsBlank(int column, int row, uint8_t attribute) { return CellIs(column, row, ' ', attribute); }

// True when the cell still holds what the known screen put in row `fromRow`.
inline bool CellIsKnown(int column, int row, int fromRow) {
    return CellIs(column, row, KnownCharacter(column, fromRow), kKnownAttribute);
}
