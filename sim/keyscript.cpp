/*
 * Turns a key script into the list of presses for the simulated run. ParseKeyScript walks the
 * string once: a '<' opens a named key, a code or a wait, and other text is decoded as UTF-8 and
 * mapped to code page 437. Each press carries the waiting time gathered since the press before it.
 * The first thing that cannot be read ends the parse with a message, and the presses found until
 * then stay in the caller's vector.
 */
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/pc.h"
#include "sim/host_sim.h"
#include "sim/keyscript.h"

namespace {

struct NamedKey {
    const char* name;
    int code;      // an ordinary key's code, or -1
    int scanCode;  // an extended key's scan code
};

// Names match exactly, in lower case. A code of -1 sends press() to the scan code instead. F1 to
// F9 count up from one constant, while F10, F11 and F12 have their own.
constexpr NamedKey kNamedKeys[] = {
    {"enter", pc::kKeyEnter, 0},
    {"esc", pc::kKeyEsc, 0},
    {"bs", pc::kKeyBackspace, 0},
    {"tab", pc::kKeyTab, 0},
    {"lt", '<', 0},
    {"up", -1, pc::kScanUp},
    {"down", -1, pc::kScanDown},
    {"left", -1, pc::kScanLeft},
    {"right", -1, pc::kScanRight},
    {"home", -1, pc::kScanHome},
    {"end", -1, pc::kScanEnd},
    {"pgup", -1, pc::kScanPgUp},
    {"pgdn", -1, pc::kScanPgDn},
    {"ins", -1, pc::kScanIns},
    {"del", -1, pc::kScanDel},
    {"f1", -1, pc::kScanF1},
    {"f2", -1, pc::kScanF1 + 1},
    {"f3", -1, pc::kScanF1 + 2},
    {"f4", -1, pc::kScanF1 + 3},
    {"f5", -1, pc::kScanF1 + 4},
    {"f6", -1, pc::kScanF1 + 5},
    {"f7", -1, pc::kScanF1 + 6},
    {"f8", -1, pc::kScanF1 + 7},
    {"f9", -1, pc::kScanF1 + 8},
    {"f10", -1, pc::kScanF10},
    {"f11", -1, pc::kScanF11},
    {"f12", -1, pc::kScanF12},
};

// A whole decimal number from..to, or -1.
long ParseNumber(const std::string& s, long max) {
    // Nine digits at most fit a 32-bit long, so strtol cannot overflow. Leading zeros count too:
    // ten digits are refused even when the value is small.
    if (s.empty() || s.size() > 9) return -1;
    for (char c : s)
        if (c < '0' || c > '9') return -1;
    const long v = std::strtol(s.c_str(), nullptr, 10);
    return v > max ? -1 : v;
}

}  // namespace

bool ParseKeyScript(const std::string& script, std::vector<SimKeyPress>& presses, std::string& error) {
    int64_t wait = 0;
    auto press = [&](int code, int scanCode) {
        SimKeyPress p{};
        if (code >= 0) {
            p.codes[0] = static_cast<uint8_t>(code);
            p.count = 1;
        } else {
            p.codes[0] = pc::kExtendedKey;
            p.codes[1] = static_cast<uint8_t>(scanCode);
            p.count = 2;
        }
        p.waitBefore = wait;
        // The wait belongs to one press only. A wait after the last key is never attached to
        // anything and has no effect.
        wait = 0;
        presses.push_back(p);
    };
    size_t i = 0;
    while (i < script.size()) {
        if (script[i] == '<') {
            const size_t close = script.find('>', i + 1);
            if (close == std::string::npos) {
                error = "key script: '<' without '>' (write <lt> for a literal '<')";
                return false;
            }
            const std::string name = script.substr(i + 1, close - i - 1);
            i = close + 1;
            // Searching backwards from position 0 can only match at the start, so this is a prefix
            // test.
            if (name.rfind("code:", 0) == 0) {
                const long n = ParseNumber(name.substr(5), 255);
                if (n < 0) {
                    error = "key script: <" + name + ">: the code must be 0 to 255";
                    return false;
                }
                // <code:65> presses 'A'. <code:0> gives a single code 0 with a count of 1, which
                // keeps it distinct from an extended key's pair.
                press(static_cast<int>(n), 0);
                continue;
            }
            if (name.rfind("wait:", 0) == 0) {
                const long n = ParseNumber(name.substr(5), 100000000);
                if (n < 0) {
                    error = "key script: <" + name + ">: the wait must be a number of milliseconds";
                    return false;
                }
                // Waits in a row add up: <wait:500><wait:250>x puts 750 ms before the x.
                wait += n;
                continue;
            }
            bool found = false;
            for (const NamedKey& k : kNamedKeys) {
                if (name == k.name) {
                    press(k.code, k.scanCode);
                    found = true;
                    break;
                }
            }
            if (!found) {
                error = "key script: unknown key <" + name + ">";
                return false;
            }
            continue;
        }
        // Anything outside the brackets lands here, a lone '>' included.
        uint32_t u;
        const int length = DecodeUtf8(reinterpret_cast<const uint8_t*>(script.data()) + i, script.size() - i, u);
        if (length == 0) {
            error = "key script: malformed UTF-8";
            return false;
        }
        i += static_cast<size_t>(length);
        // A control character in the script stands for its own code.
        const int code = (u < 0x20 || u == 0x7F) ? static_cast<int>(u) : UnicodeToCp437(u);
        if (code < 0) {
            error = "key script: a character that code page 437 does not have";
            return false;
        }
        press(code, 0);
    }
    return true;
}
