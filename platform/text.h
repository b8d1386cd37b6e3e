// Length-counted texts of 8-bit code-page-437 characters with a fixed capacity.
// They never allocate and never run past their capacity: an append to a full
// text is refused.
#pragma once

#include <cstddef>
#include <cstdint>

// A read-only view of any text: what operations that take "a text" accept.
struct TextSpan {
    const uint8_t* chars = nullptr;
    int length = 0;

    constexpr TextSpan() = default;
    constexpr TextSpan(const uint8_t* c, int n) : chars(c), length(n) {}
    // A string literal, its terminating NUL not counted. Codes 0x80-0xFF are
    // written as "\xFA" escapes.
    template <size_t N>
    constexpr TextSpan(const char (&literal)[N])  // NOLINT: implicit on purpose
        : chars(reinterpret_cast<const uint8_t*>(literal)), length(static_cast<int>(N - 1)) {}

    constexpr uint8_t operator[](int i) const { return chars[i]; }
};

template <int Capacity>
struct FixedText {
    static constexpr int kCapacity = Capacity;

    int length = 0;              // characters in use, 0..Capacity
    uint8_t chars[Capacity] = {};  // chars[0] is the first character

    void Clear() { length = 0; }
    // Appends one character; false (and nothing changed) when the text is full.
    bool Append(uint8_t c) {
        if (length >= Capacity) return false;
        chars[length++] = c;
        return true;
    }
    // Appends as much of s as fits; false when some of it did not.
    bool Append(TextSpan s) {
        for (int i = 0; i < s.length; ++i)
            if (!Append(s.chars[i])) return false;
        return true;
    }
    // Removes the last character, if any.
    void RemoveLast() {
        if (length > 0) --length;
    }
    uint8_t operator[](int i) const { return chars[i]; }
    operator TextSpan() const { return TextSpan(chars, length); }  // NOLINT: implicit on purpose
};

// The program's texts hold at most 255 characters.
using Text = FixedText<255>;
