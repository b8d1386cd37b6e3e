// Test support for the screen effects: the trace read back in-process, and a
// screen of known content.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/trace.h"

// Traces every platform operation into memory while it lives.
class TraceCapture {
public:
    TraceCapture() {
        file_ = open_memstream(&buffer_, &size_);
        TraceFile = file_;
    }
    ~TraceCapture() {
        TraceFile = nullptr;
        std::fclose(file_);
        std::free(buffer_);
    }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // Each line as "<ms> <operation and arguments>".
    std::vector<std::string> Lines() {
        std::fflush(file_);
        std::vector<std::string> lines;
        std::istringstream in(std::string(buffer_, size_));
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        return lines;
    }

    // Each line without its time.
    std::vector<std::string> Ops() {
        std::vector<std::string> ops;
        for (const std::string& line : Lines()) ops.push_back(line.substr(line.find(' ') + 1));
        return ops;
    }

    // How many operations start with prefix.
    int Count(const std::string& prefix) {
        int n = 0;
        for (const std::string& op : Ops())
            if (op.compare(0, prefix.size(), prefix) == 0) ++n;
        return n;
    }

private:
    FILE* file_ = nullptr;
    char* buffer_ = nullptr;
    size_t size_ = 0;
};

// A character that differs from its neighbours and from a blank in every cell.
inline uint8_t KnownCharacter(int column, int row) { return static_cast<uint8_t>('A' + (column + 3 * row) % 26); }

constexpr uint8_t kKnownAttribute = 0x4E;  // yellow on red, unlike any blank of the wipes

// Fills the whole screen with the known content.
inline void FillKnownScreen() {
    for (int row = 1; row <= pc::kRows; ++row)
        for (int column = 1; column <= pc::kColumns; ++column)
            pc::CellAt(column, row) = {KnownCharacter(column, row), kKnownAttribute};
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
