// What the page reads from the program, beside the host: the PC's codes of the
// browser's named keys with their Shift, Ctrl and Alt forms, and the screen
// as text for assistive technology (its rows, the title menu's items and
// which one is chosen, the field being edited, its label and what has been
// typed in it), from which the page also learns how much of a paste the form
// can still take.
//
// Texts are handed back in one buffer of UTF-8, good until the next call.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>

#include "app/form.h"
#include "app/keywait.h"
#include "app/menu.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace {

// The browser's names (KeyboardEvent.key) of the PC's extended keys.
struct NamedKey {
    const char* name;
    pc::ExtendedKey key;
};

constexpr NamedKey kNamedKeys[] = {
    {"ArrowUp", pc::extended::kUp},     {"ArrowDown", pc::extended::kDown},   {"ArrowLeft", pc::extended::kLeft},
    {"ArrowRight", pc::extended::kRight}, {"Home", pc::extended::kHome},      {"End", pc::extended::kEnd},
    {"PageUp", pc::extended::kPgUp},    {"PageDown", pc::extended::kPgDn},    {"Insert", pc::extended::kIns},
    {"Delete", pc::extended::kDel},     {"F1", pc::extended::kF1},            {"F2", pc::extended::kF2},
    {"F3", pc::extended::kF3},          {"F4", pc::extended::kF4},            {"F5", pc::extended::kF5},
    {"F6", pc::extended::kF6},          {"F7", pc::extended::kF7},            {"F8", pc::extended::kF8},
    {"F9", pc::extended::kF9},          {"F10", pc::extended::kF10},          {"F11", pc::extended::kF11},
    {"F12", pc::extended::kF12},
};
constexpr int kNamedKeyCount = sizeof kNamedKeys / sizeof kNamedKeys[0];

// The row of the key wait's scrolling message: the page describes the message
// once instead of reading it frame by frame.
constexpr int kMessageRow = 24;

char Buffer[4096];
int BufferLength;

void Put(uint8_t c) {
    const Utf8Glyph& g = Cp437Utf8(c);
    if (BufferLength + g.length >= static_cast<int>(sizeof Buffer)) return;
    for (int i = 0; i < g.length; ++i) Buffer[BufferLength++] = g.bytes[i];
}

void PutAscii(char c) {
    if (BufferLength + 1 < static_cast<int>(sizeof Buffer)) Buffer[BufferLength++] = c;
}

const char* Finish() {
    Buffer[BufferLength] = '\0';
    BufferLength = 0;
    return Buffer;
}

const pc::Cell& CellAt(int column, int row) { return pc::TheMachine.cells[row - 1][column - 1]; }

// The characters of a menu item as it shows, without its colour codes and
// its blanks around it.
int ItemGlyphs(TextSpan text, uint8_t* out, int capacity) {
    int n = 0;
    for (int i = 0; i < text.length && n < capacity; ++i) {
        if (text[i] == '|') {
            ++i;
            continue;
        }
        out[n++] = text[i];
    }
    int from = 0;
    while (from < n && out[from] == ' ') ++from;
    while (n > from && out[n - 1] == ' ') --n;
    for (int i = from; i < n; ++i) out[i - from] = out[i];
    return n - from;
}

// Where a menu item shows on the screen: its first cell, or row 0.
struct Place {
    int column = 0, row = 0;
};

Place FindItem(TextSpan text) {
    uint8_t glyphs[64];
    const int n = ItemGlyphs(text, glyphs, sizeof glyphs);
    for (int row = 1; row <= pc::kRows; ++row)
        for (int column = 1; column + n - 1 <= pc::kColumns; ++column) {
            int i = 0;
            while (i < n && CellAt(column + i, row).character == glyphs[i]) ++i;
            if (i == n) return {column, row};
        }
    return {};
}

const TextSpan& ItemText(int item) { return item == 0 ? JoinItemText : BackItemText; }

// The field the cursor stands in while the form takes it: the cursor shows,
// on the field's row, just after what has been typed, which the screen shows.
int EditedField() {
    const pc::Machine& m = pc::TheMachine;
    if (m.cursorStart & pc::kCursorOffBit) return -1;
    for (int i = 0; i < kFormFieldCount; ++i) {
        const FormField& f = FormFields[i];
        const Text& answer = FormAnswer(f.slot);
        const int start = f.x + 4;
        if (f.row != m.cursorRow || m.cursorColumn != start + answer.length) continue;
        bool shown = true;
        for (int c = 0; c < answer.length && shown; ++c) shown = CellAt(start + c, f.row).character == answer.chars[c];
        if (shown) return i;
    }
    return -1;
}

// The text between a "[" and the ":" that ends a label on row, left of
// column; length 0 where the row has none.
Place LabelOnRow(int row, int column, int& length) {
    length = 0;
    int colon = column - 1;
    while (colon >= 1 && CellAt(colon, row).character != ':') --colon;
    if (colon < 1) return {};
    int open = colon - 1;
    while (open >= 1 && CellAt(open, row).character != '[') --open;
    if (open < 1) return {};
    length = colon - open - 1;
    return {open + 1, row};
}

void PutCells(Place from, int length) {
    for (int i = 0; i < length; ++i) {
        const uint8_t c = CellAt(from.column + i, from.row).character;
        Put(c == 0xFA ? ' ' : c);  // the form writes its blanks as small dots
    }
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int web_key_count() { return kNamedKeyCount; }

EMSCRIPTEN_KEEPALIVE const char* web_key_name(int i) { return i >= 0 && i < kNamedKeyCount ? kNamedKeys[i].name : ""; }

// The scan code of named key i held with nothing (form 0), Shift (1), Ctrl
// (2) or Alt (3); 0 where the PC has none.
EMSCRIPTEN_KEEPALIVE int web_key_scan(int i, int form) {
    if (i < 0 || i >= kNamedKeyCount) return 0;
    const pc::ScanForms& f = pc::kForms[kNamedKeys[i].key];
    switch (form) {
        case 0: return f.plain;
        case 1: return f.shift;
        case 2: return f.ctrl;
        case 3: return f.alt;
        default: return 0;
    }
}

// The scan codes of Shift-Tab and of Alt with Backspace and with Enter.
EMSCRIPTEN_KEEPALIVE int web_scan_shift_tab() { return pc::kScanShiftTab; }
EMSCRIPTEN_KEEPALIVE int web_scan_alt_backspace() { return pc::kScanAltBackspace; }
EMSCRIPTEN_KEEPALIVE int web_scan_alt_enter() { return pc::kScanAltEnter; }

// The screen's rows as lines of text, blanks at their ends left out; the
// message row is left blank.
EMSCRIPTEN_KEEPALIVE const char* web_screen_text() {
    for (int row = 1; row <= pc::kRows; ++row) {
        if (row > 1) PutAscii('\n');
        if (row == kMessageRow) continue;
        int end = pc::kColumns;
        while (end > 0 && (CellAt(end, row).character == ' ' || CellAt(end, row).character == 0)) --end;
        for (int column = 1; column <= end; ++column) Put(CellAt(column, row).character);
    }
    return Finish();
}

// The scrolling message, whole, once.
EMSCRIPTEN_KEEPALIVE const char* web_message() {
    bool blank = true;  // runs of blanks as one
    for (uint8_t c : ScrollMessage) {
        if (c == ' ' && blank) continue;
        blank = c == ' ';
        Put(c);
    }
    while (BufferLength > 0 && Buffer[BufferLength - 1] == ' ') --BufferLength;
    return Finish();
}

// The title menu's item (0 join, 1 back) as it shows.
EMSCRIPTEN_KEEPALIVE const char* web_menu_item(int item) {
    uint8_t glyphs[64];
    const int n = ItemGlyphs(ItemText(item), glyphs, sizeof glyphs);
    for (int i = 0; i < n; ++i) Put(glyphs[i] == 0xFA ? ' ' : glyphs[i]);
    return Finish();
}

// The item chosen on the title menu now on the screen (0 or 1), the one on a
// coloured background; -1 where no menu shows.
EMSCRIPTEN_KEEPALIVE int web_menu_chosen() {
    int shown = 0;
    for (int item = 0; item < 2; ++item) {
        const Place p = FindItem(ItemText(item));
        if (p.row == 0) return -1;
        ++shown;
        if ((CellAt(p.column, p.row).attribute >> 4 & 7) != 0) return item;
    }
    return shown == 2 ? 0 : -1;
}

// The field being edited (0..14), or -1.
EMSCRIPTEN_KEEPALIVE int web_form_field() { return EditedField(); }

// The most characters that field i takes.
EMSCRIPTEN_KEEPALIVE int web_form_room(int i) {
    return i >= 0 && i < kFormFieldCount ? FormFields[i].limit - FormFields[i].x + 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int web_form_typed_length(int i) {
    return i >= 0 && i < kFormFieldCount ? FormAnswer(FormFields[i].slot).length : 0;
}

EMSCRIPTEN_KEEPALIVE const char* web_form_typed(int i) {
    if (i < 0 || i >= kFormFieldCount) return Finish();
    const Text& answer = FormAnswer(FormFields[i].slot);
    for (int c = 0; c < answer.length; ++c) Put(answer.chars[c]);
    return Finish();
}

// Field i's label as the form screen shows it; the lines of an answer that
// runs over several rows under one label are that label's, numbered.
EMSCRIPTEN_KEEPALIVE const char* web_form_label(int i) {
    if (i < 0 || i >= kFormFieldCount) return Finish();
    const FormField& f = FormFields[i];
    int length = 0;
    Place p = LabelOnRow(f.row, f.x + 4, length);
    if (length > 0) {
        PutCells(p, length);
        return Finish();
    }
    // A label of its own on a row above: the text in its brackets.
    int line = 1;
    for (int j = i - 1; j >= 0; --j) {
        int own = 0;
        LabelOnRow(FormFields[j].row, FormFields[j].x + 4, own);
        if (own > 0) break;
        ++line;
    }
    for (int row = f.row - line; row >= 1; --row) {
        int open = 1;
        while (open <= pc::kColumns && CellAt(open, row).character != '[') ++open;
        int close = open + 1;
        while (close <= pc::kColumns && CellAt(close, row).character != ']') ++close;
        if (open > pc::kColumns || close > pc::kColumns || close == open + 1) continue;
        PutCells({open + 1, row}, close - open - 1);
        break;
    }
    char number[24];
    const int n = std::snprintf(number, sizeof number, ", line %d", line);
    for (int c = 0; c < n; ++c) PutAscii(number[c]);
    return Finish();
}

}  // extern "C"
