// Fuzzes the reader of a tmux pane's capture. The first four bytes choose the
// pane's size and cursor, the rest is the capture; the whole input is also
// read as a report with its first line. Whatever comes, every cell of the
// screen is written and the cursor is inside it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "terminal/pane_capture.h"

namespace {

void Check(const PaneScreen& s, const char* what) {
    if (s.cursorColumn < 1 || s.cursorColumn > pc::kColumns || s.cursorRow < 1 || s.cursorRow > pc::kRows) {
        std::fprintf(stderr, "pane_capture_fuzz: %s: cursor %d,%d\n", what, s.cursorColumn, s.cursorRow);
        std::abort();
    }
    for (const auto& row : s.cells)
        for (const pc::Cell& c : row)
            if (c.character == 0xEE && c.attribute == 0xEE) {
                std::fprintf(stderr, "pane_capture_fuzz: %s: a cell was not written\n", what);
                std::abort();
            }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PaneScreen s;
    if (size >= 4) {
        std::memset(&s, 0xEE, sizeof s);
        const int columns = 1 + data[0] % 200;
        const int rows = 1 + data[1] % 80;
        const char* text = reinterpret_cast<const char*>(data + 4);
        if (ParsePaneCapture(text, size - 4, columns, rows, data[2], data[3], s)) Check(s, "capture");
    }
    std::memset(&s, 0xEE, sizeof s);
    if (ParsePaneReport(reinterpret_cast<const char*>(data), size, s)) Check(s, "report");
    return 0;
}
