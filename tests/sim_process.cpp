/*
 * Starts the simulation driver as a child process and turns the files it leaves into a SimResult.
 * RunSim gives the driver paths in a scratch directory, waits for it to end, reads the files back
 * and hands the JSON to ParseJson, which fills the screen. WriteInitialScreen goes the other way
 * and turns cell arrays into JSON.
 */
#include "tests/sim_process.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

// A file that can't be opened gives an empty string, which RunSim relies on when no JSON was asked
// for.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string MakeTempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tovaskel-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable buffer ending in a null.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    return buf.data();
}

// Both ends are included and count from 1; `from` above `to` gives an empty string.
std::string SimScreen::RowText(int row, int from, int to) const {
    std::string s;
    for (int c = from; c <= to; ++c) s += static_cast<char>(Char(c, row));
    return s;
}

std::vector<std::string> SimResult::TraceLines() const {
    std::vector<std::string> lines;
    std::istringstream in(trace);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

namespace {

// Reads the driver's own --json form: the numbers after each key, in order.
void ParseJson(const std::string& json, SimScreen& s) {
    // Returns a pointer just past the key's two quotes and the colon: for "dac" found at 100, 100
    // + 3 + 3 = 106. It points into json.
    auto after = [&](const char* key) -> const char* {
        const size_t at = json.find(std::string("\"") + key + "\"");
        if (at == std::string::npos) throw std::runtime_error(std::string("json lacks ") + key);
        return json.c_str() + at + std::strlen(key) + 3;
    };
    // Skips to each next number and returns where it stopped, so calls can be chained. At the end
    // of the text strtol converts nothing, so the remaining values become 0.
    auto numbers = [](const char* p, int* out, int count) -> const char* {
        for (int i = 0; i < count; ++i) {
            while (*p && !(*p >= '0' && *p <= '9') && *p != '-') ++p;
            char* end;
            out[i] = static_cast<int>(std::strtol(p, &end, 10));
            p = end;
        }
        return p;
    };
    int v[2];
    // Fields are filled as they are found, so those set before a missing key throws keep their
    // values.
    numbers(after("exit_code"), &s.exitCode, 1);
    int ms;
    numbers(after("virtual_ms"), &ms, 1);
    s.virtualMs = ms;
    const char* p = after("cells");
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            p = numbers(p, v, 2);
            s.character[r][c] = static_cast<uint8_t>(v[0]);
            s.attribute[r][c] = static_cast<uint8_t>(v[1]);
        }
    int cur[4];
    numbers(after("cursor"), cur, 4);
    s.cursorColumn = cur[0];
    s.cursorRow = cur[1];
    s.cursorStart = cur[2];
    s.cursorEnd = cur[3];
    numbers(after("text_attribute"), &s.textAttribute, 1);
    p = after("dac");
    for (int i = 0; i < 256; ++i) {
        int rgb[3];
        p = numbers(p, rgb, 3);
        for (int k = 0; k < 3; ++k) s.dac[i][k] = static_cast<uint8_t>(rgb[k]);
    }
}

}  // namespace

SimResult RunSim(const SimRun& run) {
    SimResult result;
    const std::string dir = run.workDir.empty() ? MakeTempDir() : run.workDir;
    // Kept apart from a fresh work directory, so that one holds none of these output files.
    const std::string scratch = MakeTempDir();
    const std::string jsonPath = scratch + "/out.json", tracePath = scratch + "/trace.txt";
    const std::string outPath = scratch + "/stdout", errPath = scratch + "/stderr";

    std::vector<std::string> args = {TOVASKEL_SIM_BINARY};
    args.insert(args.end(), run.args.begin(), run.args.end());
    if (run.json) {
        args.push_back("--json");
        args.push_back(jsonPath);
    }
    if (run.trace) {
        args.push_back("--trace");
        args.push_back(tracePath);
    }
    std::vector<char*> argv;
    // These pointers reach into args, which must not change from here until execv.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Only the child changes directory. A relative driver path would be resolved from here.
        if (chdir(dir.c_str()) != 0) _exit(127);
        if (!freopen(outPath.c_str(), "w", stdout) || !freopen(errPath.c_str(), "w", stderr)) _exit(127);
        if (run.fileSizeLimit >= 0) {
            // Set after the redirection and inherited through execv, it bounds each file the
            // driver writes, its output and JSON included.
            struct rlimit lim{static_cast<rlim_t>(run.fileSizeLimit), static_cast<rlim_t>(run.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        execv(argv[0], argv.data());
        // _exit leaves the stdio buffers copied from the parent unflushed.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A driver killed by signal 9 gives 128 + 9 = 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadWholeFile(outPath);
    result.err = ReadWholeFile(errPath);
    result.json = ReadWholeFile(jsonPath);
    if (run.trace) result.trace = ReadWholeFile(tracePath);
    if (!result.json.empty()) {
        try {
            ParseJson(result.json, result.screen);
        } catch (const std::runtime_error&) {
            // A file size limit cuts the driver's own JSON short too; what it
            // got to is kept (the exit code comes first).
            if (run.fileSizeLimit < 0) throw;
        }
    }
    return result;
}

std::string WriteInitialScreen(const std::string& dir, const uint8_t chars[25][80], const uint8_t attrs[25][80],
                               int cursorColumn, int cursorRow) {
    std::string json = "{\"cells\": [";
    for (int r = 0; r < 25; ++r) {
        json += r ? ",[" : "[";
        for (int c = 0; c < 80; ++c) {
            json += c ? "," : "";
            // to_string takes the bytes as ints, so 'A' in attribute 7 becomes [65,7].
            json += "[" + std::to_string(chars[r][c]) + "," + std::to_string(attrs[r][c]) + "]";
        }
        json += "]";
    }
    json += "], \"cursor\": {\"column\": " + std::to_string(cursorColumn) + ", \"row\": " +
            std::to_string(cursorRow) + "}}";
    const std::string path = dir + "/initial.json";
    // The temporary stream closes at the end of this statement, so the file is written out before
    // its path is returned.
    std::ofstream(path) << json;
    return path;
}

// A directory that can't be opened gives an empty list.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order.
    std::sort(names.begin(), names.end());
    return names;
}
