// The key decoder and time: a CR LF pair is one Enter only when its two halves
// come together, so that a Ctrl-J (LF) typed after Enter is never lost.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vt/keys.h"

namespace {

struct Read {
    std::string bytes;
    int64_t at;  // ms
};

struct TimedCase {
    const char* what;
    std::vector<Read> reads;
    std::vector<int> codes;  // extended keys as 0 and the scan
};

const TimedCase kTimedCases[] = {
    {"CR LF in one read", {{"\r\n", 0}}, {13}},
    {"CR, then LF in the next read at once", {{"\r", 10}, {"\n", 10}}, {13}},
    {"CR, then LF within the pair's time", {{"\r", 10}, {"\n", 10 + kCrPairMs}}, {13}},
    {"CR, then LF just too late", {{"\r", 10}, {"\n", 11 + kCrPairMs}}, {13, 13}},
    {"Enter, then Ctrl-J 100 ms later", {{"\r", 0}, {"\n", 100}}, {13, 13}},
    {"Enter, then Ctrl-J a second later", {{"\r", 0}, {"\n", 1000}}, {13, 13}},
    {"CR NUL in one read", {{std::string("\r\0", 2), 0}}, {13}},
    {"CR, then Ctrl-@ later", {{"\r", 0}, {std::string("\0", 1), 200}}, {13, 0, 3}},
    {"CR, a key, then LF at once", {{"\ra", 0}, {"\n", 0}}, {13, 'a', 13}},
    {"a late CR LF pair of its own", {{"\r", 0}, {"\r\n", 500}}, {13, 13}},
    {"LF alone", {{"\n", 0}}, {13}},
};

TEST(KeyTiming, CrLfIsOneKeyOnlyWhenItsHalvesComeTogether) {
    for (const TimedCase& c : kTimedCases) {
        KeysReset(true);
        std::vector<int> codes;
        for (const Read& r : c.reads) {
            KeyPress out[16];
            const int n = KeysFeed(reinterpret_cast<const uint8_t*>(r.bytes.data()), static_cast<int>(r.bytes.size()),
                                   r.at, out, 16);
            for (int i = 0; i < n; ++i) {
                codes.push_back(out[i].code);
                if (out[i].code == 0) codes.push_back(out[i].scan);
            }
        }
        EXPECT_EQ(codes, c.codes) << c.what;
    }
}

}  // namespace
