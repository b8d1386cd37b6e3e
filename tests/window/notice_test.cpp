// The lines of the box that shows what the program told at its end.
#include "window/notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each row has one byte beyond kMaxColumns for the terminating zero, since the rows are read back
// as C strings. Only the first count rows are read; the array is not initialised, so the others
// hold nothing usable.
std::vector<std::string> LinesOf(const std::string& told) {
    uint8_t lines[notice::kMaxLines][notice::kMaxColumns + 1];
    const int count = notice::Lines(told.c_str(), lines);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.emplace_back(reinterpret_cast<const char*>(lines[i]));
    return out;
}

TEST(Notice, TheToldTextInLinesOfTheBox) {
    const std::string wide(100, 'a');
    std::string many;
    for (int i = 0; i < 20; ++i) many += std::to_string(i) + "\n";
    struct Case {
        const char* name;
        std::string told;
        std::vector<std::string> lines;
    };
    // The hundred letters split into 72 and 28, and of the twenty numbered lines the first sixteen
    // stay while the later ones are dropped. The euro sign's three bytes give a single question
    // mark, as does the stray FF, so unlike typed text, what cannot be shown leaves a mark. The
    // name is printed on failure to tell which case it was.
    for (const Case& c : {
             Case{"nothing", "", {}},
             Case{"one line", "tovaskel-apply: cannot create x.app: Is a directory\n",
                  {"tovaskel-apply: cannot create x.app: Is a directory"}},
             Case{"CR LF ends a line as LF", "Runtime error 101 at 0000:0000.\r\n", {"Runtime error 101 at 0000:0000."}},
             Case{"standard output, then error", "a\r\nb\n", {"a", "b"}},
             Case{"without an end", "a", {"a"}},
             Case{"empty lines at the end left out", "a\n\n\n", {"a"}},
             Case{"an empty line inside kept", "a\n\nb\n", {"a", "", "b"}},
             Case{"a long line wraps", wide + "\n", {wide.substr(0, 72), wide.substr(72)}},
             Case{"code page 437 from UTF-8", "s\xC3\xB6ren \xE2\x82\xAC \xFF\n", {"s\x94ren ? ?"}},
             Case{"no more lines than the box holds", many, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10",
                                                             "11", "12", "13", "14", "15"}},
         }) {
        EXPECT_EQ(LinesOf(c.told), c.lines) << c.name;
    }
}

}  // namespace
