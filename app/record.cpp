// The application record: sixteen lines, each ending with CR LF, written in
// one pass from the form's answers into <handle>.app.
#include "app/record.h"

#include <cstdio>
#include <string>

#include "app/form.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/told.h"
#include "platform/text.h"

namespace {

constexpr int kLabelWidth = 20;

// A labelled line: the label, then the answer in that slot.
struct LabelledLine {
    char label[kLabelWidth + 1];
    int slot;
};

// Lines 1 to 8; line 9 is the heading alone, lines 10 to 16 the seven why
// lines in brackets.
constexpr LabelledLine kLabelledLines[] = {
    {"Name...............:", 1},
    {"Handle.............:", 2},
    {"Email..............:", 3},
    {"Age................:", 4},
    {"Voice #............:", 5},  // the form asks for it, so the record keeps it
    {"Affils.............:", 6},
    {"Recent Affils......:", 7},
    {"Years of drawing...:", 8},
};
constexpr char kWhyHeading[kLabelWidth + 1] = "Why I want to join.:";
constexpr int kFirstWhySlot = 9;  // slots 9..15, one bracketed line each
constexpr int kHandleSlot = 2;
constexpr char kExtension[] = ".app";
constexpr char kProgramName[] = "tovaskel-apply: ";
constexpr int kMessageBytes = 1024;

constexpr bool IsLabel(const char* label) {
    return std::char_traits<char>::length(label) == kLabelWidth && label[kLabelWidth - 1] == ':';
}
constexpr bool AllAreLabels() {
    for (const LabelledLine& line : kLabelledLines)
        if (!IsLabel(line.label)) return false;
    return IsLabel(kWhyHeading);
}
static_assert(AllAreLabels(), "every label is 20 characters ending with a colon");

// Module state
struct RecordState {
    int createError;  // 0 until a record could not be created
};
RecordState State;

const Text& Answer(int slot) { return FormAnswer(slot); }

// The reason a record could not be created, as one line for standard error.
// The name holds what was typed, so control codes in it are shown as \xNN
// rather than sent to the user's terminal.
void TellCreateFailure() {
    char message[kMessageBytes];
    int n = std::snprintf(message, sizeof message, "%s", kProgramName);
    for (const char* p = LastCreateFailure(); *p && n < kMessageBytes - 6; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 32 || c == 127)
            n += std::snprintf(message + n, 5, "\\x%02X", c);
        else
            message[n++] = static_cast<char>(c);
    }
    message[n++] = '\n';
    message[n] = '\0';
    TellAtEnd(message);
}

}  // namespace

SaveOutcome SaveApplication() {
    // The handle as typed; the file system's side of the name (a "/" in it,
    // codes above 127) is the platform's.
    Text name;
    name.Append(Answer(kHandleSlot));
    name.Append(kExtension);

    const int error = CreateTextFile(name.chars, name.length);
    if (error != 0) {
        // Nothing on the screen, but not passed off as success either: the
        // code becomes the exit code, and the reason is told once the
        // terminal is the user's again.
        State.createError = error;
        TellCreateFailure();
        return SaveOutcome::NotCreated;
    }

    Text line;
    for (const LabelledLine& labelled : kLabelledLines) {
        line.Clear();
        line.Append(labelled.label);
        line.Append(Answer(labelled.slot));
        WriteTextLine(line.chars, line.length);
        StopOnIoError();
    }
    WriteTextLine(reinterpret_cast<const uint8_t*>(kWhyHeading), kLabelWidth);
    StopOnIoError();
    for (int slot = kFirstWhySlot; slot <= kFormFieldCount; ++slot) {
        line.Clear();
        line.Append('[');
        line.Append(Answer(slot));
        line.Append(']');
        WriteTextLine(line.chars, line.length);
        StopOnIoError();
    }
    CloseTextFile();
    StopOnIoError();
    return SaveOutcome::Saved;
}

int RecordCreateError() { return State.createError; }

void RecordReset() { State = {}; }
