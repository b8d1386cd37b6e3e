// Signals and the way back. The terminal is given back as it was found on
// every way out: the normal end, the run-time error report, every signal that
// ends a program (SIGINT, SIGTERM, SIGHUP, SIGXCPU, SIGPIPE, SIGXFSZ, SIGUSR1
// and the rest, a crash), and a suspend (Ctrl-Z), after which SIGCONT has it
// taken again. Whatever the program has not read of the terminal's input is
// thrown away each time, so that nothing typed for it reaches the shell.
//
// The way back has one name, GiveTerminalBack, and one place that says which
// of its ways is safe in a signal handler: FromHandler alone, which only
// write()s bytes prepared at start, may tcflush() the tty and tcsetattr()s its
// modes. Everything else here runs where the program can be shown: the
// handlers of the signals sent from outside only note them and wake the host,
// which acts on them in the seam (host_terminal.cpp) between its waits.
#pragma once

enum class WayBack {
    // From a signal handler: the sequences that give the terminal back, ahead
    // of whatever waits (after the end of a frame cut short), and the tty's
    // own modes at once. Async-signal-safe.
    FromHandler,
    // At once: what still waits for the terminal is dropped, the sequences
    // that give it back come next, and its modes are set at once.
    AtOnce,
    // At the end, once the last frame is out: the sequences that give it
    // back, then (AtEndPrintingScreen) the screen the program leaves printed
    // into the normal screen, and the modes once all of it is out. A terminal
    // that stalls, or a signal meanwhile, has it given back at once.
    AtEnd,
    AtEndPrintingScreen,
};

void GiveTerminalBack(WayBack way);

// The terminal not ours, nothing prepared or noted, no wake pipe (at the
// host's start, before InstallSignals).
void WayBackReset();

// The handlers of every signal that ends the program, suspends it, continues
// it or resizes the terminal; the pipe they wake the host through; the
// sequences that give the terminal back, ready for a handler; and, for
// whatever ends the program without HostEnd, the way back at exit.
void InstallSignals();
// The sequences that give the terminal back, made ready for a handler once
// the renderer knows the terminal.
void PrepareLeave();

// The terminal is ours from here (its modes, the alternate screen).
void NoteTerminalTaken();
bool TerminalTaken();

// The read end of the pipe the handlers write to, and its bytes drained.
int WakeFd();
void DrainWake();

// What the handlers noted, for the host to act on: a signal that ends the
// program (0 for none), a suspend asked for, a continue, a resize.
int PendingEndSignal();
bool StopPending();
bool TakeContinued();
bool TakeResized();
void NoteResized();

// Ends the program as the signal would have ended it, so that the shell sees
// 128 plus its number: the terminal is given back first, and what was told
// is handed on.
[[noreturn]] void EndBySignal(int signal);

// Ctrl-Z: the terminal goes back to the shell, the program stops; when it is
// continued TakeContinued() tells it, for the host to take the terminal again
// and draw everything.
void Suspend();

// Waits, up to a stall of 30 s in which the terminal takes nothing at a time,
// for our queue to empty; false when the terminal stalled or a signal asks to
// end.
bool DrainQueue();

// Blocks, or unblocks, the signals above.
void BlockSignals(bool block);
