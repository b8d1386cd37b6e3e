// The key wait: while no key is waiting, a message moves from right to left
// through a window of 21 characters on row 24, one character a frame.
#include "app/keywait.h"

#include <cstddef>

#include "platform/console.h"

namespace {

// Module state
struct KeyWaitState {
    int16_t position;  // the position last shown, 0 at start and after a wrap
};
KeyWaitState State;


constexpr int kWindowColumn = 28;  // the window is columns 28 to 48
constexpr int kWindowRow = 24;
constexpr int kWindowWidth = 21;
constexpr int kOddColour = 5;    // magenta
constexpr int kEvenColour = 13;  // light magenta
constexpr int kWindowBackground = 0;
constexpr int kStepMs = 15;        // a waiting key is noticed within one step
constexpr int kStepsPerFrame = 8;  // 120 ms a frame: about eight characters a second

// A note from the makers. 7 blanks before it and 9 after it part its end
// from its start where it wraps.
constexpr char kScrollText[] =
    "       "
    "welcome! this is a small application for the art group tovaskel, for everyone who would like to join us ... "
    "coded by quillmarsh of the group sable static ... "
    "now fill in the application and stop reading this, it will not help you draw ... "
    "greetings go out to: ansel grove, pixiemoth, darkwater, vortigan, lumen, kestrel, nyxie, rookery, halvard and "
    "mossbyte ... "
    "sable static is looking for ANSI artists as well: if you draw with blocks and want a home, leave a note for "
    "quillmarsh on the board ... "
    "this message is getting far too long ... "
    "and it is still going, so sorry about that ... "
    "that is all from us, take care and keep drawing, see you on the boards, bye now!"
    "         ";

static_assert(sizeof kScrollText - 1 == kScrollMessageLength, "the message is 682 characters");

// The window shows codes 32 to 122 only.
constexpr bool AllPrintable(const char* text, int length) {
    for (int i = 0; i < length; ++i)
        if (text[i] < 32 || text[i] > 122) return false;
    return true;
}
static_assert(AllPrintable(kScrollText, kScrollMessageLength), "the message holds codes 32 to 122 only");

// The length of the run of blanks that starts at from and goes on by step.
constexpr int BlankRun(const char* text, int from, int step) {
    int n = 0;
    for (int i = from; i >= 0 && i < kScrollMessageLength && text[i] == ' '; i += step) ++n;
    return n;
}
static_assert(BlankRun(kScrollText, 0, 1) == 7, "7 blanks begin the message");
static_assert(BlankRun(kScrollText, kScrollMessageLength - 1, -1) == 9, "9 blanks end it");

constexpr std::array<uint8_t, kScrollMessageLength> MessageBytes() {
    std::array<uint8_t, kScrollMessageLength> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(kScrollText[i]);
    return bytes;
}

void WrapAtEnd() {
    if (State.position >= kScrollMessageLength) State.position = 0;
}

// One frame: the window at the next position, ending with that character;
// then the cursor goes back to where the caller had it.
void DrawFrame(int column, int row) {
    ++State.position;
    MoveCursor(kWindowColumn, kWindowRow);
    SetForeground(State.position % 2 != 0 ? kOddColour : kEvenColour);
    SetBackground(kWindowBackground);
    for (int i = State.position - (kWindowWidth - 1); i <= State.position; ++i) {
        // Before character 1 the window shows the end of the message.
        const int index = i < 1 ? i + kScrollMessageLength : i;
        WriteChar(ScrollMessage[static_cast<std::size_t>(index - 1)]);
    }
    MoveCursor(column, row);
}

}  // namespace

constexpr std::array<uint8_t, kScrollMessageLength> ScrollMessage = MessageBytes();

int16_t ScrollPosition() { return State.position; }

void KeyWaitReset(int16_t position) { State = {position}; }

uint8_t WaitKey() {
    ScrollUntilKey();
    while (!KeyWaiting()) ScrollUntilKey();
    return ReadKeyCode();
}

void ScrollUntilKey() {
    // Remembered once: every frame of this call puts the cursor back here.
    const int column = CursorColumn();
    const int row = CursorRow();
    WrapAtEnd();
    for (;;) {
        DrawFrame(column, row);
        for (int step = 1; step < kStepsPerFrame; ++step) {
            Pause(kStepMs);
            if (KeyWaiting()) return;
        }
        Pause(kStepMs);
        // Tested here too, so that a call ending after this pause leaves 0
        // and the positions shown stay in 1..682.
        WrapAtEnd();
        if (KeyWaiting()) {
            MoveCursor(column, row);
            return;
        }
    }
}
