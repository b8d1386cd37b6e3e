// tovaskel-apply-sim: the whole program, one screen or an ANSI file on the
// simulated PC, in virtual time, with scripted keys.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ansi/ansi.h"
#include "app/run.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/host_services.h"
#include "platform/trace.h"
#include "screens/screens.h"
#include "sim/help.h"
#include "sim/host_sim.h"
#include "sim/terminal_bytes.h"
#include "sim/png.h"
#include "sim/json.h"

namespace {

constexpr char kUsage[] =
    "usage: tovaskel-apply-sim [--screen N | --ansi FILE] [--keys SCRIPT] [--key-gap MS]\n"
    "                          [--seed N] [--initial FILE] [--json FILE] [--trace FILE]\n"
    "                          [--png FILE] [--terminal-bytes FILE] [--records DIR]\n"
    "                          [--idle-limit MINUTES] [--time-limit MINUTES]\n";

// A trace buffer of its own, so that tracing allocates nothing while the
// program runs.
char TraceBuffer[1 << 16];

struct Options {
    enum class Run { Program, Screen, Ansi } run = Run::Program;
    long screen = 0;
    std::string ansiFile, keys, initialFile, jsonFile, traceFile, pngFile, bytesFile, recordsDir;
    int64_t idleLimitMs = 0, timeLimitMs = 0;
    long keyGap = 2000;
    unsigned long seed = 1;
};

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "tovaskel-apply-sim: %s\n%s", message.c_str(), kUsage);
    std::exit(2);
}

// The largest files the driver reads: the --json form of a screen is some
// 40 KB, ANSI art a few hundred at most.
constexpr size_t kInitialLimit = size_t{1} << 20;
constexpr size_t kAnsiLimit = size_t{16} << 20;

// Reads the whole of `path`, or refuses it (status 2) when it cannot be read
// or holds more than `limit` bytes. No more than `limit` + 1 bytes are ever
// read, so an endless file such as /dev/zero costs no more than that.
void ReadFile(const char* flag, const std::string& path, size_t limit, std::string& out) {
    // A directory opens as a stream that reads as empty; a pipe is a file here.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) Fail("cannot read " + path);
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read " + path);
    out.resize(limit + 1);
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    if (in.bad()) Fail("cannot read " + path);
    out.resize(static_cast<size_t>(in.gcount()));
    if (out.size() > limit)
        Fail(path + " is larger than " + std::to_string(limit >> 20) + " MiB, the most " + flag + " reads");
}

// Every output file is written whole or reported (a full disk, /dev/full).
bool WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
    out.close();
    return !out.fail();
}

long Number(const char* flag, const char* text, long min, long max) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || errno || v < min || v > max)
        Fail(std::string(flag) + " needs a whole number from " + std::to_string(min) + " to " + std::to_string(max));
    return v;
}

// Minutes, fractions allowed, as virtual milliseconds.
int64_t Minutes(const char* flag, const char* text) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (end == text || *end || errno || !std::isfinite(v) || v < 0 || v > 10080)
        Fail(std::string(flag) + " needs a number of minutes from 0 to 10080");
    return static_cast<int64_t>(std::llround(v * 60000));
}

Options ParseArguments(int argc, char** argv) {
    Options o;
    bool sawRun = false;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) Fail(flag + " needs a value");
            return argv[++i];
        };
        auto setRun = [&](Options::Run r) {
            if (sawRun) Fail("--screen and --ansi are one choice: give one");
            sawRun = true;
            o.run = r;
        };
        if (flag == "--screen") {
            setRun(Options::Run::Screen);
            o.screen = Number("--screen", value(), -32768, 32767);
        } else if (flag == "--ansi") {
            setRun(Options::Run::Ansi);
            o.ansiFile = value();
        } else if (flag == "--keys") {
            o.keys = value();
        } else if (flag == "--key-gap") {
            o.keyGap = Number("--key-gap", value(), 0, 100000000);
        } else if (flag == "--seed") {
            o.seed = static_cast<unsigned long>(Number("--seed", value(), 0, 4294967295L));
        } else if (flag == "--initial") {
            o.initialFile = value();
        } else if (flag == "--json") {
            o.jsonFile = value();
        } else if (flag == "--trace") {
            o.traceFile = value();
        } else if (flag == "--png") {
            o.pngFile = value();
        } else if (flag == "--terminal-bytes") {
            o.bytesFile = value();
        } else if (flag == "--records") {
            o.recordsDir = value();
        } else if (flag == "--idle-limit") {
            o.idleLimitMs = Minutes("--idle-limit", value());
        } else if (flag == "--time-limit") {
            o.timeLimitMs = Minutes("--time-limit", value());
        } else if (flag == "--help" || flag == "-h") {
            std::fputs(kSimHelp, stdout);
            std::exit(0);
        } else if (flag == "--version") {
            std::fputs(kSimVersion, stdout);
            std::exit(0);
        } else {
            Fail("unknown argument " + flag);
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = ParseArguments(argc, argv);

    SimConfig config;
    std::string error;
    if (!ParseKeyScript(o.keys, config.presses, error)) Fail(error);
    config.keyGapMs = o.keyGap;
    config.seed = static_cast<uint32_t>(o.seed);
    config.sessionIdleMs = o.idleLimitMs;
    config.sessionTimeMs = o.timeLimitMs;
    SimReset(config);
    if (!o.recordsDir.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(o.recordsDir, ec)) Fail("--records needs a folder: " + o.recordsDir);
        SetRecordsFolder(o.recordsDir.c_str());
    }

    if (!o.initialFile.empty()) {
        std::string json;
        ReadFile("--initial", o.initialFile, kInitialLimit, json);
        if (!SimLoadInitialScreen(json, error)) Fail(error);
    }
    std::string ansiBytes;
    if (o.run == Options::Run::Ansi) ReadFile("--ansi", o.ansiFile, kAnsiLimit, ansiBytes);

    FILE* trace = nullptr;
    if (!o.traceFile.empty()) {
        trace = std::fopen(o.traceFile.c_str(), "w");
        if (!trace) Fail("cannot write " + o.traceFile);
        std::setvbuf(trace, TraceBuffer, _IOFBF, sizeof TraceBuffer);
        SetTraceFile(trace);
    }
    if (!o.bytesFile.empty() && !SimOpenTerminalBytes(o.bytesFile.c_str(), error)) Fail(error);

    int code = 0;
    try {
        switch (o.run) {
            case Options::Run::Program:
                RunProgram();
            case Options::Run::Screen:
                StartUpModules();
                DrawScreen(static_cast<int>(o.screen));
                EndProgram(0);
            case Options::Run::Ansi:
                StartUpModules();
                for (unsigned char c : ansiBytes) AnsiPutChar(c);
                EndProgram(0);
        }
    } catch (const SimEnded& end) {
        code = end.code;
    }

    // An output that could not be written whole is reported, and the status
    // is 2 whatever the program's own code was.
    bool whole = true;
    auto cannotWrite = [&](const std::string& path) {
        std::fprintf(stderr, "tovaskel-apply-sim: cannot write %s\n", path.c_str());
        whole = false;
    };
    SetTraceFile(nullptr);
    if (trace) {
        const bool failed = std::ferror(trace) != 0;
        if ((std::fclose(trace) != 0) | failed) cannotWrite(o.traceFile);
    }
    if (!SimCloseTerminalBytes()) cannotWrite(o.bytesFile);
    std::fputs(ToldAtEnd(1), stdout);
    std::fputs(ToldAtEnd(2), stderr);
    if (!o.jsonFile.empty() && !WriteFile(o.jsonFile, SimStateJson(code))) cannotWrite(o.jsonFile);
    if (!o.pngFile.empty() && !SimWritePng(o.pngFile.c_str(), error)) {
        std::fprintf(stderr, "tovaskel-apply-sim: %s\n", error.c_str());
        whole = false;
    }
    return whole ? code : 2;
}
