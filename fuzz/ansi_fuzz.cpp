// Fuzzes the ANSI interpreter with arbitrary byte streams on the simulated
// console. An input is a stream as an ANSI file holds it, fed whole from the
// state at program start in one of two ways, as the low bit of its first
// byte chooses (each input costs one pass, and both ways are reached):
//   - set: every byte through AnsiPutChar;
//   - clear: as lines through AnsiWriteLine, the way stored screens are
//     drawn: the stream is cut at each LF (a CR before it goes too, since
//     AnsiWriteLine adds CR LF), and a line longer than 255 is cut into
//     lines of 255.
// The first way checks after every character, the second after every line:
// the cursor is inside the screen, at most ten characters are pending and
// ParamCount is 1..5. Real ANSI art makes a good seed as it is.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ansi/ansi.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "sim/host_sim.h"

namespace {

constexpr size_t kLineCapacity = 255;  // the longest text AnsiWriteLine takes

[[noreturn]] void Broken(const char* what, size_t offset) {
    const ansi::State& st = ansi::Inspect();
    std::fprintf(stderr, "ansi_fuzz: %s after input byte %zu (cursor %d,%d; pending %d; params %d; state %d)\n", what,
                 offset, pc::TheMachine.cursorColumn, pc::TheMachine.cursorRow, st.pendingCount, st.paramCount,
                 static_cast<int>(st.parserState));
    std::abort();
}

void CheckInvariants(size_t offset) {
    const ansi::State& st = ansi::Inspect();
    if (pc::TheMachine.cursorColumn < 1 || pc::TheMachine.cursorColumn > pc::kColumns ||
        pc::TheMachine.cursorRow < 1 || pc::TheMachine.cursorRow > pc::kRows)
        Broken("cursor off the screen", offset);
    if (st.pendingCount > ansi::kPendingCapacity) Broken("more than ten pending characters", offset);
    if (st.paramCount < 1 || st.paramCount > ansi::kParamSlots) Broken("ParamCount outside 1..5", offset);
}

void StartRun() {
    SimConfig config;
    config.idleLimitMs = int64_t{1} << 40;  // beeps pause; no input is long enough to reach this
    SimReset(config);
    ansi::ResetForTest();
    ConsoleStartUp();
}

void WriteLines(const uint8_t* line, size_t length, size_t offset) {
    do {
        const size_t part = length < kLineCapacity ? length : kLineCapacity;
        AnsiWriteLine(TextSpan(line, static_cast<int>(part)));
        CheckInvariants(offset);
        line += part;
        length -= part;
    } while (length > 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartRun();
    if (size > 0 && (data[0] & 1)) {
        for (size_t i = 0; i < size; ++i) {
            AnsiPutChar(data[i]);
            CheckInvariants(i);
        }
        return 0;
    }

    size_t lineStart = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != '\n') continue;
        const size_t end = (i > lineStart && data[i - 1] == '\r') ? i - 1 : i;
        WriteLines(data + lineStart, end - lineStart, i);
        lineStart = i + 1;
    }
    if (lineStart < size) WriteLines(data + lineStart, size - lineStart, size - 1);
    return 0;
}
