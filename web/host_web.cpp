// The web host. The program runs as it does everywhere else, blocking in its
// pauses and key waits; ASYNCIFY unwinds it at each wait so that the browser
// can run, and the page's promise brings it back at the deadline.
//
// Time is the page's performance clock in milliseconds since this run
// started; pauses end at absolute deadlines, which the page meets to the
// millisecond (a timer for the most of the wait, message-channel turns for
// the rest).
//
// Keys wait in the page, in order, and come into the keyboard buffer as far
// as it has room, so that typing ahead and pasting lose nothing.
//
// The screen is the VGA's picture of the machine, drawn into a buffer of
// 720 x 400 dots that the page puts on its canvas; it is drawn again when the
// blink or the cursor changes phase.
#include "web/host_web.h"

#include <emscripten.h>
#include <sys/stat.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/host_services.h"
#include "platform/machine.h"
#include "vga/picture.h"

// What the page gives the host. Every time is in milliseconds on this run's
// clock.

EM_JS(double, web_now, (), { return Module.page.now(); });

// The next key press waiting in the page if it fits in `room` codes, taken:
// a code, or 256 + the scan code of an extended key; -1 for none.
EM_JS(int, web_take_press, (int room), { return Module.page.takePress(room); });

// Resolves once the clock reaches `at` (Infinity for never), or, with
// wakeOnKey, as soon as a key is waiting in the page.
EM_ASYNC_JS(void, web_sleep_until, (double at, int wakeOnKey), { await Module.page.sleepUntil(at, wakeOnKey != 0); });

// Resolves on the page's next turn of its event loop, after whatever it has
// waiting (keys, painting).
EM_ASYNC_JS(void, web_yield, (), { await Module.page.nextTurn(); });

EM_JS(void, web_present, (const uint8_t* dots, int length, uint32_t cellsHash, uint32_t dacHash), {
    Module.page.present(HEAPU8.subarray(dots, dots + length), cellsHash, dacHash);
});

EM_JS(void, web_tone, (int hz), { Module.page.tone(hz); });

// The console's bell: hz hertz for seconds.
EM_JS(void, web_bell, (int hz, double seconds), { Module.page.bell(hz, seconds); });

EM_JS(void, web_output, (int stream, const char* text), { Module.page.output(stream, UTF8ToString(text)); });

EM_JS(void, web_ended, (int code), { Module.page.programEnded(code); });

// The seed fixed by the page's address, or -1.
EM_JS(double, web_fixed_seed, (), { return Module.page.fixedSeed(); });

EM_JS(double, web_time_of_day_ms, (), { return Date.now(); });

// A record is complete: the page is handed its name, its bytes and its mode.
EM_JS(void, web_record, (const char* path), {
    const name = UTF8ToString(path);
    Module.page.record(name.substring(name.lastIndexOf('/') + 1), FS.readFile(name), FS.stat(name).mode & 0o7777);
});

namespace {

// Module state
uint8_t Dots[vga::kPictureBytes];
bool Drawn;
vga::Phase DrawnPhase;
uint64_t DrawnChanges;
int64_t NextPhaseTurn = INT64_MAX;  // when the picture must be drawn again for the blink
int64_t LastYieldAt;

// A poll this long after the last wait lets the page run (its keys, its
// painting), should the program ever poll without waiting.
constexpr int64_t kYieldEveryMs = 50;

uint32_t Hash(const void* bytes, size_t length, uint32_t hash = 2166136261u) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < length; ++i) hash = (hash ^ p[i]) * 16777619u;
    return hash;
}

void Draw(int64_t now) {
    const vga::Phase phase = vga::PhaseAt(now);
    const pc::Machine& m = pc::TheMachine;
    NextPhaseTurn = vga::NextPhaseTurn(m, now);
    if (Drawn && DrawnChanges == m.changes && DrawnPhase.blinkVisible == phase.blinkVisible &&
        DrawnPhase.cursorVisible == phase.cursorVisible)
        return;
    vga::DrawPicture(m, phase, Dots);
    Drawn = true;
    DrawnPhase = phase;
    DrawnChanges = m.changes;
    web_present(Dots, vga::kPictureBytes, Hash(m.cells, sizeof m.cells), Hash(m.dac, sizeof m.dac));
}

void TakeKeys() {
    for (;;) {
        const int room = pc::kKeyQueueCapacity - pc::TheMachine.keyCount;
        const int press = web_take_press(room);
        if (press < 0) return;
        if (press >= 256)
            pc::PushExtendedKey(static_cast<uint8_t>(press - 256));
        else
            pc::PushKey(static_cast<uint8_t>(press));
    }
}

double PageTime(int64_t ms) { return ms == INT64_MAX ? __builtin_inf() : static_cast<double>(ms); }

void Sleep(int64_t until, bool wakeOnKey) {
    web_sleep_until(PageTime(until), wakeOnKey ? 1 : 0);
    LastYieldAt = HostNow();
}

void DrawIfPhaseTurned() {
    if (HostNow() >= NextPhaseTurn) Draw(HostNow());
}

}  // namespace

// The page's mapping of typed characters: the code whose glyph is Unicode
// character u, or -1.
extern "C" EMSCRIPTEN_KEEPALIVE int web_cp437(uint32_t u) { return UnicodeToCp437(u); }

void WebHostStart() {
    // The record is made readable by all and writable by its owner, as under
    // a usual login; the run time's own mask would leave it with no
    // permissions at all.
    umask(022);
    PlatformReset();
    Draw(HostNow());
}

int64_t HostNow() { return static_cast<int64_t>(web_now()); }

void HostPollInput() {
    TakeKeys();
    if (HostNow() - LastYieldAt >= kYieldEveryMs) {
        web_yield();
        LastYieldAt = HostNow();
        TakeKeys();
    }
    DrawIfPhaseTurned();
}

void HostWaitUntil(int64_t deadline) {
    TakeKeys();
    while (HostNow() < deadline) {
        Sleep(deadline < NextPhaseTurn ? deadline : NextPhaseTurn, false);
        TakeKeys();
        DrawIfPhaseTurned();
    }
}

void HostWaitForKey() {
    TakeKeys();
    while (!pc::KeyQueued()) {
        Sleep(NextPhaseTurn, true);
        TakeKeys();
        DrawIfPhaseTurned();
    }
}

void HostPresent() { Draw(HostNow()); }

// The page sounds what it is given at once: its clock is the one the program
// runs on, and a wait ends at its deadline.
void HostBell(int64_t) { web_bell(pc::kBellHz, pc::kBellSixtyFourths / 64.0); }

void HostTone(int hz, int64_t) { web_tone(hz); }

void HostFileWritten(const char* name) { web_record(name); }

[[noreturn]] void HostEnd(int code) {
    Draw(HostNow());
    for (int stream : {1, 2})
        if (*ToldAtEnd(stream)) web_output(stream, ToldAtEnd(stream));
    web_ended(code);
    // The last screen stays, its cursor blinking, until the page starts
    // another run (and stops answering this one).
    for (;;) {
        Sleep(NextPhaseTurn, false);
        DrawIfPhaseTurned();
    }
}

uint32_t HostRandomSeed() {
    const double fixed = web_fixed_seed();
    if (fixed >= 0) return static_cast<uint32_t>(fixed);
    return TimeOfDaySeed(static_cast<int64_t>(web_time_of_day_ms()) * 1000);
}
