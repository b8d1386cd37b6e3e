// The key decoder on random bytes at random moments: it must not crash, must
// give no more presses than bytes, and every press must be one its table can
// give.
#include <cstddef>
#include <cstdint>

#include "vt/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    KeysReset(data[0] & 1);
    int64_t now = 0;
    size_t at = 1;
    KeyPress out[300];
    while (at + 2 <= size) {
        const int length = data[at] % 64;
        now += data[at + 1];  // a clock step of 0-255 ms
        at += 2;
        const int count = static_cast<int>(size - at < static_cast<size_t>(length) ? size - at : length);
        int n = KeysFeed(data + at, count, now, out, 300);
        if (n > count) __builtin_trap();
        at += static_cast<size_t>(count);
        if (now % 3 == 0) n += KeysExpire(now, out + n, 300 - n);
        for (int i = 0; i < n; ++i)
            if (!KeysCanGive(out[i])) __builtin_trap();
        if (KeysDeadline() != INT64_MAX && KeysDeadline() > now + kEscapeTimeoutMs) __builtin_trap();
    }
    return 0;
}
