// Not built yet: the terminal host's own issue replaces this with the real
// terminal. Until then the program runs on a blank machine with no screen.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "platform/host.h"
#include "platform/machine.h"

namespace {
const auto Start = std::chrono::steady_clock::now();
}

int64_t HostNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Start).count();
}
void HostPollInput() {}
void HostWaitUntil(int64_t deadline) {
    const int64_t now = HostNow();
    if (deadline > now) std::this_thread::sleep_for(std::chrono::milliseconds(deadline - now));
}
void HostWaitForKey() { pc::PushKey(13); }
void HostPresent() {}
void HostBell() {}
void HostTone(int) {}
uint32_t HostRandomSeed() { return static_cast<uint32_t>(std::time(nullptr)); }
void HostDeferOutput(int stream, const char* text) { std::fputs(text, stream == 2 ? stderr : stdout); }
void HostEnd(int code) { std::exit(code); }
