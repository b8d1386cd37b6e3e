/*
 * Follows a terminal's byte stream just far enough to tell which cell its bytes were spent on.
 * WireFeed runs a state machine one byte at a time and keeps its state in WireReader, so a
 * sequence may be split between calls. Characters go to Glyph and finished control sequences to
 * Csi, and both move a 1-based cursor. Inside a synchronized-update frame, bytes gather in pending
 * until a glyph on the screen takes them for its cell. The query functions read those sums, which
 * stay valid until the next frame begins.
 */
#include "bench/wire.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr char kBeginSync[] = "\x1b[?2026h";

// Gives the parameter at a 0-based index, or fallback when it is missing, empty or 0. For "5;12"
// and index 1 the scan stops just after the ';' and atoi reads 12.
int Param(const WireReader& r, int index, int fallback) {
    int i = 0, at = 0;
    while (i < index && at < r.paramLength) {
        if (r.params[at] == ';') ++i;
        ++at;
    }
    if (i < index || at >= r.paramLength || r.params[at] == ';') return fallback;
    const int v = std::atoi(r.params + at);
    return v == 0 ? fallback : v;
}

void Glyph(WireReader& r) {
    // Outside a frame only the cursor moves, so that its place is right when the next frame
    // begins.
    if (r.inFrame && r.x >= 1 && r.x <= kWireColumns && r.y >= 1 && r.y <= kWireRows) {
        uint32_t& cell = r.cellBytes[r.y - 1][r.x - 1];
        if (cell == 0) ++r.cellsWritten;
        // pending holds the glyph's own bytes and those of the moves and colours before it: a
        // 5-byte ESC [31m and then 'A' put 6 on the cell.
        cell += r.pending;
        r.rowsWritten |= 1u << (r.y - 1);
        r.pending = 0;
    }
    if (r.x < kWireColumns) ++r.x;  // no autowrap: the last column keeps the cursor
    r.glyphed = true;
}

// A complete CSI sequence with final byte f; true for the end marker.
bool Csi(WireReader& r, char f) {
    // WireFeed leaves one byte free for this terminator, which atoi and strcmp depend on.
    r.params[r.paramLength] = 0;
    const bool repeat = f == 'b' && r.glyphed && !r.csiPrivate && !r.csiIntermediate;
    r.glyphed = false;
    if (repeat) {
        // REP: the glyph again; its bytes go to the cell it was first written in.
        for (int n = Param(r, 0, 1); n > 0; --n) Glyph(r);
        r.glyphed = false;
        return false;
    }
    if (f == 'c' && !r.csiPrivate && !r.csiIntermediate && r.paramLength == 0) ++r.attributeRequests;
    if (f == 'p' && r.csiPrivate && r.csiIntermediate && std::strcmp(r.params, "2026") == 0) ++r.synchronizedRequests;
    if (r.csiPrivate && std::strcmp(r.params, "2026") == 0 && !r.csiIntermediate) {
        if (f == 'h') {
            WireBeginFrame(r);
            ++r.framesBegun;
            r.pending = 0;
            // The begin marker was read before the frame was open, and WireBeginFrame zeroes the
            // counts, so its 8 bytes are entered by hand afterwards.
            r.overheadBytes = sizeof kBeginSync - 1;
            r.frameBytes = sizeof kBeginSync - 1;
            return false;
        }
        if (f == 'l' && r.inFrame) {
            // Bytes after the last glyph, the end marker among them, belong to no cell. Booked
            // here, they make the cells' bytes and overheadBytes add up to frameBytes.
            r.overheadBytes += r.pending;
            r.pending = 0;
            r.inFrame = false;
            return true;
        }
        return false;
    }
    if (r.csiPrivate || r.csiIntermediate) return false;
    // The position is not clamped to the screen here; the range check in Glyph keeps one beyond it
    // from indexing cellBytes.
    if (f == 'H') {
        r.y = Param(r, 0, 1);
        r.x = Param(r, 1, 1);
    } else if (f == 'C') {
        r.x += Param(r, 0, 1);
        if (r.x > kWireColumns) r.x = kWireColumns;
    } else if (f == 'D') {
        r.x -= Param(r, 0, 1);
        if (r.x < 1) r.x = 1;
    } else if (f == 'B') {
        r.y += Param(r, 0, 1);
        if (r.y > kWireRows) r.y = kWireRows;
    } else if (f == 'G') {
        r.x = Param(r, 0, 1);
        if (r.x > kWireColumns) r.x = kWireColumns;
    } else if (f == 'A') {
        r.y -= Param(r, 0, 1);
        if (r.y < 1) r.y = 1;
    } else if (f == 'd') {  // VPA
        r.y = Param(r, 0, 1);
        if (r.y > kWireRows) r.y = kWireRows;
    } else if (f == 'E' || f == 'F') {  // CNL, CPL
        r.y += f == 'E' ? Param(r, 0, 1) : -Param(r, 0, 1);
        if (r.y > kWireRows) r.y = kWireRows;
        if (r.y < 1) r.y = 1;
        r.x = 1;
    }
    return false;
}

}  // namespace

void WireBeginFrame(WireReader& r) {
    r.inFrame = true;
    r.pending = 0;
    std::memset(r.cellBytes, 0, sizeof r.cellBytes);
    r.frameBytes = 0;
    r.overheadBytes = 0;
    r.cellsWritten = 0;
    r.rowsWritten = 0;
}

size_t WireFeed(WireReader& r, const char* bytes, size_t length, bool& frameEnded) {
    frameEnded = false;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t c = static_cast<uint8_t>(bytes[i]);
        // The byte is counted before it is interpreted, so a glyph's last byte is already in
        // pending when Glyph hands it to the cell.
        if (r.inFrame) {
            ++r.frameBytes;
            ++r.pending;
        }
        switch (r.state) {
            case WireReader::State::Ground:
                if (c < 0x20) r.glyphed = false;
                if (c == 0x1B) {
                    r.state = WireReader::State::Escape;
                } else if (c == '\r') {
                    r.x = 1;
                } else if (c == '\n') {
                    if (r.y < kWireRows) ++r.y;
                } else if (c == '\b') {
                    if (r.x > 1) --r.x;
                } else if (c >= 0x20 && c < 0x7F) {
                    Glyph(r);
                } else if (c >= 0xC0) {
                    // The lead byte tells how many more must follow: 0xE2 leaves 2, and the glyph
                    // is placed when the last of them arrives.
                    r.utf8Left = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
                    r.state = WireReader::State::Utf8;
                }
                break;
            case WireReader::State::Utf8:
                if ((c & 0xC0) == 0x80 && --r.utf8Left == 0) {
                    Glyph(r);
                    r.state = WireReader::State::Ground;
                } else if ((c & 0xC0) != 0x80) {
                    r.state = WireReader::State::Ground;  // malformed: not ours to judge
                }
                break;
            case WireReader::State::Escape:
                if (c == '[') {
                    r.state = WireReader::State::Csi;
                    r.paramLength = 0;
                    r.csiPrivate = false;
                    r.csiIntermediate = false;
                } else {
                    if (c == 'M' && r.y > 1) --r.y;  // RI
                    r.state = WireReader::State::Ground;  // ESC > and the like
                }
                break;
            case WireReader::State::Csi:
                if (c == '?' && r.paramLength == 0) {
                    r.csiPrivate = true;
                } else if ((c >= '0' && c <= '9') || c == ';') {
                    // Digits beyond the buffer are dropped, but the sequence is still followed to
                    // its final byte.
                    if (r.paramLength < static_cast<int>(sizeof r.params) - 1)
                        r.params[r.paramLength++] = static_cast<char>(c);
                } else if (c >= 0x20 && c <= 0x2F) {
                    r.csiIntermediate = true;
                } else if (c >= 0x40 && c <= 0x7E) {
                    r.state = WireReader::State::Ground;
                    if (Csi(r, static_cast<char>(c))) {
                        frameEnded = true;
                        // Returns right after the end marker so that the caller can read the
                        // frame's figures before another begin marker clears them; the caller must
                        // pass the remaining bytes again.
                        return i + 1;
                    }
                }
                break;
        }
    }
    return length;
}

// Bounds are 1-based and inclusive and are not checked, so they must lie on the screen.
uint32_t WireBytesIn(const WireReader& r, int left, int top, int right, int bottom) {
    uint32_t sum = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) sum += r.cellBytes[y - 1][x - 1];
    return sum;
}

bool WireWroteIn(const WireReader& r, int left, int top, int right, int bottom) {
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (r.cellBytes[y - 1][x - 1]) return true;
    return false;
}

bool WireWroteOutside(const WireReader& r, int left, int top, int right, int bottom) {
    // Scans the whole screen, so bounds that reach beyond it do no harm here.
    for (int y = 1; y <= kWireRows; ++y)
        for (int x = 1; x <= kWireColumns; ++x)
            if (r.cellBytes[y - 1][x - 1] && (x < left || x > right || y < top || y > bottom)) return true;
    return false;
}
