// The reader of the terminal's answers on random bytes in random pieces: it
// must not crash, never give back more key bytes than have come or than there
// is room for, and whatever it takes from the answers must be safe to send back
// to the terminal at the end (a cursor style 0-6, a plain colour name); UTF-8 is
// told only where it was asked.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vt/detect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    RenderTerminal t;
    t.colours = data[0] & 1 ? ColourDepth::Ansi16 : ColourDepth::Direct;
    t.utf8 = false;
    char sent[512];
    AnswersAsk(t, sent, sizeof sent, data[0] & 2);
    size_t at = 1;
    size_t fed = 0, given = 0;
    while (at < size) {
        const size_t piece = 1 + data[at] % 32;
        ++at;
        const size_t count = size - at < piece ? size - at : piece;
        uint8_t keys[16];
        const size_t room = data[at - 1] % 17;
        const size_t n = AnswersFeed(data + at, count, keys, room);
        fed += count;
        given += n;
        if (given > fed || n > room) __builtin_trap();
        at += count;
    }
    const TerminalAnswers& a = Answers();
    if (a.cursorStyle < -1 || a.cursorStyle > 6) __builtin_trap();
    const size_t length = strnlen(a.cursorColourWas, sizeof a.cursorColourWas);
    if (length == sizeof a.cursorColourWas) __builtin_trap();
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(a.cursorColourWas[i]);
        if (c < 0x21 || c > 0x7E || c == '\\' || c == ';') __builtin_trap();
    }
    if (a.cursorColour != (length > 0)) __builtin_trap();
    const RenderTerminal r = WithAnswers(t, a);
    if (r.cursorStyle < -1 || r.cursorStyle > 6) __builtin_trap();
    if (a.utf8 < -1 || a.utf8 > 1 || (a.utf8 != -1 && !(data[0] & 2)) || r.utf8 != (a.utf8 == 1)) __builtin_trap();
    return 0;
}
