// Runs the simulation driver as a process, as tools outside the code base do,
// and reads back what it wrote. Each run is a fresh program with its state
// zeroed, as at a real start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SimScreen {
    uint8_t character[25][80];  // [row - 1][column - 1]
    uint8_t attribute[25][80];
    int cursorColumn = 0, cursorRow = 0, cursorStart = 0, cursorEnd = 0;
    int textAttribute = 0;
    int exitCode = 0;
    long virtualMs = 0;
    uint8_t dac[256][3];

    uint8_t Char(int column, int row) const { return character[row - 1][column - 1]; }
    uint8_t Attr(int column, int row) const { return attribute[row - 1][column - 1]; }
    // The characters of one row from column `from` to column `to`, as bytes.
    std::string RowText(int row, int from = 1, int to = 80) const;
};

struct SimResult {
    int status = -1;        // the driver's exit status
    std::string out, err;   // its standard output and error
    std::string json;       // what --json wrote
    std::string trace;      // what --trace wrote (when asked for)
    SimScreen screen;       // parsed from json
    std::vector<std::string> TraceLines() const;
};

struct SimRun {
    std::vector<std::string> args;  // extra arguments
    std::string workDir;            // the current directory of the run; a fresh one when empty
    bool trace = false;
    bool json = true;  // give the driver a --json of its own, read back into screen
    // Resource limit on file size in bytes, or -1 for none (to make writes fail).
    long fileSizeLimit = -1;
};

SimResult RunSim(const SimRun& run);

// A new empty directory under the test's temporary directory.
std::string MakeTempDir();

// The names in a directory, "." and ".." left out, sorted.
std::vector<std::string> FilesIn(const std::string& dir);

// Writes a --initial file for a screen whose cells are given.
std::string WriteInitialScreen(const std::string& dir, const uint8_t chars[25][80], const uint8_t attrs[25][80],
                               int cursorColumn, int cursorRow);

std::string ReadWholeFile(const std::string& path);
