// Not built yet: the interpreter's own issue replaces these no-ops.
#include "ansi/ansi.h"

namespace {
ansi::State NotBuiltState{};
}

void AnsiWriteLine(TextSpan) {}
void AnsiPutChar(uint8_t) {}
void AnsiReset() {}
void Beep() {}
void FlushPendingAsText() {}
void ExecuteSequence(uint8_t) {}
const ansi::State& ansi::Inspect() { return NotBuiltState; }
void ansi::ResetForTest() {}
