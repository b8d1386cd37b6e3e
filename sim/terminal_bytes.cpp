// The bytes that the terminal host would send to an 80 x 25 truecolor UTF-8
// terminal whose cursor is a steady block (as xterm, VTE and kitty have it
// unless told otherwise), at the presents of the simulated run: taking the terminal at the
// start, each frame, and giving it back at the end (with the last screen
// printed into the normal screen when it is not the one found at start).
#include "sim/terminal_bytes.h"

#include <cstdio>

#include "sim/host_sim.h"
#include "vt/render.h"

namespace {

constexpr int kSteadyBlock = 2;

// Module state
FILE* BytesFile;
bool WriteFailed;  // a write of BytesFile fell short: the file is not whole
bool Started;
TerminalBytesObserver Observer;
char Buffer[kRenderBufferBytes];

void Emit(size_t length) {
    if (length == 0) return;
    if (BytesFile && std::fwrite(Buffer, 1, length, BytesFile) != length) WriteFailed = true;
    if (Observer) Observer(Buffer, length);
}

void Frame() {
    do Emit(RenderFrame(SimNow(), Buffer, sizeof Buffer));
    while (RenderPending());
}

}  // namespace

void SimObserveTerminalBytes(TerminalBytesObserver observer) { Observer = observer; }

void SimStartTerminalBytes() {
    RenderTerminal terminal;
    terminal.cursorStyle = kSteadyBlock;
    RenderReset(terminal);
    RenderNoteStartScreen();
    Started = true;
    Emit(RenderEnter(Buffer, sizeof Buffer));
    Frame();
}

bool SimOpenTerminalBytes(const char* path, std::string& error) {
    BytesFile = std::fopen(path, "wb");
    WriteFailed = false;
    if (!BytesFile) {
        error = std::string("cannot write ") + path;
        return false;
    }
    SimStartTerminalBytes();
    return true;
}

void SimTerminalBytesPresent() {
    if (Started) Frame();
}

bool SimCloseTerminalBytes() {
    if (!Started) return true;
    Frame();
    const bool changed = RenderScreenChangedSinceStart();
    Emit(RenderLeave(Buffer, sizeof Buffer));
    if (changed) Emit(RenderPrintScreen(Buffer, sizeof Buffer));
    Started = false;
    if (BytesFile && std::fclose(BytesFile) != 0) WriteFailed = true;
    const bool whole = !BytesFile || !WriteFailed;
    BytesFile = nullptr;
    return whole;
}
