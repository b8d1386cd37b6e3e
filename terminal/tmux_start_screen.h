// The screen found at start, inside tmux: the user's pane as it was before
// the program took the terminal.
#pragma once

// When the program runs in a tmux pane (TMUX and TMUX_PANE set, a tmux on
// PATH), reads the pane's visible text and colours and its cursor and puts
// them into the machine. Best effort and quick: one run of tmux, at most
// kTmuxCaptureMs in all; on any failure the machine is left as it is. Call
// it before the terminal is taken.
void TakeStartScreenFromTmux();

// The parts of it, for tests: runs tmux at path on pane (a "%N" id) and
// parses what it prints into the machine; false, with the machine untouched,
// when that fails or takes longer than timeoutMs.
bool TakeStartScreenFromTmuxAt(const char* path, const char* pane, int timeoutMs);

constexpr int kTmuxCaptureMs = 200;
