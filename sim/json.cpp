// The machine state as JSON, and an initial screen read back from that form.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "sim/host_sim.h"
#include "sim/json.h"

using pc::TheMachine;

// Grows one string member by member, in the form SimLoadInitialScreen takes back: that reader
// keeps "cells" and "cursor" and steps over the rest, so a printed state can serve as an initial
// screen. "cells" carries the codes and attributes, "text" the same characters as readable UTF-8.
std::string SimStateJson(int exitCode) {
    std::string out;
    // Holds one formatted piece at a time. snprintf cuts what does not fit, which would leave
    // broken JSON, so a longer format needs a larger buffer.
    char buf[128];
    std::snprintf(buf, sizeof buf, "{\"exit_code\": %d, \"virtual_ms\": %lld,\n", exitCode,
                  static_cast<long long>(SimNow()));
    out += buf;
    out += "\"cells\": [\n";
    for (int row = 1; row <= pc::kRows; ++row) {
        out += "  [";
        for (int column = 1; column <= pc::kColumns; ++column) {
            const pc::Cell& c = pc::CellAt(column, row);
            std::snprintf(buf, sizeof buf, "%s[%d, %d]", column > 1 ? ", " : "", c.character, c.attribute);
            out += buf;
        }
        // JSON allows no comma after the last element, so the last row closes without one.
        out += row < pc::kRows ? "],\n" : "]\n";
    }
    out += "],\n\"text\": [\n";
    for (int row = 1; row <= pc::kRows; ++row) {
        out += "  \"";
        for (int column = 1; column <= pc::kColumns; ++column) {
            const uint8_t ch = pc::CellAt(column, row).character;
            // Unescaped, a quote on the screen would end the string and a backslash would swallow
            // the character after it.
            if (ch == '"' || ch == '\\') out += '\\';
            const Utf8Glyph& g = Cp437Utf8(ch);
            out.append(g.bytes, g.length);
        }
        out += row < pc::kRows ? "\",\n" : "\"\n";
    }
    std::snprintf(buf, sizeof buf, "],\n\"cursor\": {\"column\": %d, \"row\": %d, \"start\": %d, \"end\": %d},\n",
                  TheMachine.cursorColumn, TheMachine.cursorRow, TheMachine.cursorStart, TheMachine.cursorEnd);
    out += buf;
    std::snprintf(buf, sizeof buf, "\"text_attribute\": %d,\n\"dac\": [", TextAttribute());
    out += buf;
    for (int i = 0; i < pc::kDacEntries; ++i) {
        const pc::DacColour& d = TheMachine.dac[i];
        std::snprintf(buf, sizeof buf, "%s[%d, %d, %d]", i ? ", " : "", d.red, d.green, d.blue);
        out += buf;
    }
    out += "]}\n";
    return out;
}

namespace {

// Arrays and objects passed over may nest this deep; the driver's own --json
// nests four deep. Deeper is refused, never followed down the stack.
constexpr int kMaxNesting = 64;

// Just enough of a JSON reader for the initial screen: values are numbers,
// arrays, objects and strings (strings are skipped).
struct Reader {
    // A reference, so the text must outlive the reader.
    const std::string& s;
    // The next unread byte; error messages give positions in these terms, counted from 0.
    size_t i = 0;
    std::string error;
    int depth = 0;  // arrays and objects open in Skip
    // Starts as a copy of the running machine, so whatever the JSON leaves out keeps its present
    // value.
    pc::Machine machine = pc::TheMachine;  // the screen as read so far, loaded once it is all read

    void Space() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t')) ++i;
    }
    // Steps over blanks, then takes c. On failure i stays at the offending byte, and an error
    // already noted is kept rather than replaced.
    bool Expect(char c) {
        Space();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        if (error.empty()) error = std::string("expected '") + c + "' at byte " + std::to_string(i);
        return false;
    }
    // Takes nothing but blanks and notes no error, so callers can ask about an optional comma or
    // an empty list before committing with Expect.
    bool Peek(char c) {
        Space();
        return i < s.size() && s[i] == c;
    }
    bool String(std::string& out) {
        if (!Expect('"')) return false;
        out.clear();
        while (i < s.size() && s[i] != '"') {
            // Dropping the backslash and taking the next byte as it stands keeps an escaped quote
            // from ending the string. Escapes are not decoded: \n gives the letter n, which is
            // enough for comparing member names.
            if (s[i] == '\\' && i + 1 < s.size()) ++i;
            out += s[i++];
        }
        return Expect('"');
    }
    // A whole number; a fraction, an exponent or a number beyond long is
    // refused, never read as the whole number it starts with.
    bool Number(long& v) {
        // Scan does not skip blanks itself, and the start noted next must be the number's first
        // byte.
        Space();
        const size_t at = i;
        if (!Scan()) return false;
        const std::string text = s.substr(at, i - at);
        // Scan has taken all of 1.5 or 1e3, where strtol would stop after the 1 and report nothing
        // wrong.
        if (text.find_first_of(".eE") != std::string::npos) {
            error = "expected a whole number at byte " + std::to_string(at);
            return false;
        }
        // strtol sets errno only on overflow and does not clear it, so an old ERANGE would refuse
        // a good number.
        errno = 0;
        v = std::strtol(text.c_str(), nullptr, 10);
        if (errno == ERANGE) {
            error = "number out of range at byte " + std::to_string(at);
            return false;
        }
        return true;
    }
    // Steps over a JSON number of any form.
    bool Scan() {
        const size_t start = i;
        if (i < s.size() && s[i] == '-') ++i;
        const size_t digits = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        // A lone minus sign ends up here too; i goes back so that the position named is where the
        // number should have begun.
        if (i == digits) {
            i = start;
            error = "expected a number at byte " + std::to_string(start);
            return false;
        }
        if (i < s.size() && s[i] == '.') {
            ++i;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        }
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            ++i;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        }
        return true;
    }
    bool Skip() {
        Space();
        // At the end of the text Expect cannot match whatever it is asked for; it is called to
        // note the error and return false.
        if (i >= s.size()) return Expect('x');
        const char c = s[i];
        if (c == '"') {
            std::string ignored;
            return String(ignored);
        }
        if (c == '[' || c == '{') {
            // Tested before going down: with 64 open, the 65th bracket is refused.
            if (depth == kMaxNesting) {
                error = "nested more than " + std::to_string(kMaxNesting) + " deep at byte " + std::to_string(i);
                return false;
            }
            ++depth;
            const bool ok = c == '[' ? SkipArray() : SkipObject();
            --depth;
            return ok;
        }
        if (s.compare(i, 4, "true") == 0 || s.compare(i, 4, "null") == 0) {
            i += 4;
            return true;
        }
        if (s.compare(i, 5, "false") == 0) {
            i += 5;
            return true;
        }
        return Scan();
    }
    bool SkipArray() {
        ++i;
        // The loop below wants a value first, so an empty array is settled here. For the same
        // reason [1,] is refused, at byte 3.
        if (Peek(']')) return Expect(']');
        do {
            if (!Skip()) return false;
        } while (Peek(',') && Expect(','));
        return Expect(']');
    }
    bool SkipObject() {
        ++i;
        if (Peek('}')) return Expect('}');
        do {
            std::string key;
            if (!String(key) || !Expect(':') || !Skip()) return false;
        } while (Peek(',') && Expect(','));
        return Expect('}');
    }
};

bool InRange(long v, long lo, long hi) { return v >= lo && v <= hi; }

// One cell: [code, attribute].
bool ReadCell(Reader& r, int column, int row) {
    long ch, attr;
    if (!r.Expect('[') || !r.Number(ch) || !r.Expect(',') || !r.Number(attr) || !r.Expect(']')) return false;
    // Checked while still long: cast first, 256 would become 0 and pass.
    if (!InRange(ch, 0, 255) || !InRange(attr, 0, 255)) {
        r.error = "cells: codes and attributes are 0 to 255";
        return false;
    }
    // Columns and rows count from 1, the array from 0: column 80 of row 25 is cells[24][79].
    r.machine.cells[row - 1][column - 1] = {static_cast<uint8_t>(ch), static_cast<uint8_t>(attr)};
    return true;
}

// One row: 80 cells.
bool ReadRow(Reader& r, int row) {
    if (!r.Expect('[')) return false;
    // The count is exact: a short row fails at the missing comma, a long one at the closing
    // bracket.
    for (int column = 1; column <= pc::kColumns; ++column)
        if ((column > 1 && !r.Expect(',')) || !ReadCell(r, column, row)) return false;
    return r.Expect(']');
}

// "cells": 25 rows.
bool ReadCells(Reader& r) {
    if (!r.Expect('[')) return false;
    for (int row = 1; row <= pc::kRows; ++row)
        if ((row > 1 && !r.Expect(',')) || !ReadRow(r, row)) return false;
    return r.Expect(']');
}

// One member of "cursor"; a name it does not know is passed over.
bool ReadCursorField(Reader& r) {
    std::string field;
    long v;
    if (!r.String(field) || !r.Expect(':') || !r.Number(v)) return false;
    // Name and range are tested together, so {"row": 26} falls through to the last branch, which
    // knows the name and reports the range. An unknown name passes, though its value must still be
    // a whole number.
    if (field == "column" && InRange(v, 1, pc::kColumns)) {
        r.machine.cursorColumn = static_cast<int>(v);
    } else if (field == "row" && InRange(v, 1, pc::kRows)) {
        r.machine.cursorRow = static_cast<int>(v);
    } else if (field == "start" && InRange(v, 0, 255)) {
        r.machine.cursorStart = static_cast<uint8_t>(v);
    } else if (field == "end" && InRange(v, 0, 255)) {
        r.machine.cursorEnd = static_cast<uint8_t>(v);
    } else if (field == "column" || field == "row" || field == "start" || field == "end") {
        r.error = "cursor: " + field + " is out of range";
        return false;
    }
    return true;
}

// "cursor": {"column": c, "row": r, "start": s, "end": e}, any of them.
bool ReadCursor(Reader& r) {
    if (!r.Expect('{')) return false;
    do {
        if (!ReadCursorField(r)) return false;
    } while (r.Peek(',') && r.Expect(','));
    return r.Expect('}');
}

// One member of the whole object: "cells" and "cursor" are read, the rest
// passed over.
bool ReadMember(Reader& r, bool& sawCells) {
    std::string key;
    if (!r.String(key) || !r.Expect(':')) return false;
    // The result serves as both success and the note that cells were seen. A second "cells"
    // overwrites the first.
    if (key == "cells") return sawCells = ReadCells(r);
    if (key == "cursor") return ReadCursor(r);
    return r.Skip();
}

}  // namespace

bool SimLoadInitialScreen(const std::string& json, std::string& error) {
    Reader r{json, 0, {}};
    if (!r.Expect('{')) {
        error = r.error;
        return false;
    }
    bool sawCells = false;
    bool ok = true;
    // An empty object skips the loop and is refused further down for having no cells.
    if (!r.Peek('}')) {
        do {
            ok = ReadMember(r, sawCells);
        } while (ok && r.Peek(',') && r.Expect(','));
    }
    if (!ok || !r.Expect('}')) {
        error = "initial screen: " + r.error;
        return false;
    }
    r.Space();
    if (r.i < json.size()) {
        error = "initial screen: text after the closing brace at byte " + std::to_string(r.i);
        return false;
    }
    if (!sawCells) {
        error = "initial screen: no \"cells\"";
        return false;
    }
    // The copy carries the old change count; moving it on makes the loaded screen count as a
    // change.
    ++r.machine.changes;
    // The running machine is replaced only here, after every check, so a refused text leaves it as
    // it was.
    pc::LoadMachine(r.machine);
    return true;
}
