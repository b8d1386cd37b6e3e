// The real program in a real terminal, driven as a person would: tmux runs a
// shell in a pane, send-keys types, capture-pane and tmux's own view of the
// pane (alternate screen, cursor) tell what the person sees. Each test of the
// Pane fixture has a tmux server of its own on a private socket, killed at the
// end. Every wait polls with a deadline; nothing depends on a fixed sleep.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "tests/pty_run.h"      // AppBinary
#include "tests/sim_process.h"  // MakeTempDir, ReadWholeFile

namespace tmux_pane {

inline constexpr auto kPatience = std::chrono::seconds(20);

inline bool HaveTmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Output of a shell command.
inline std::string Output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
    pclose(p);
    return out;
}

inline int NonBlank(const std::string& s) {
    int n = 0;
    for (unsigned char c : s) n += c > ' ';
    return n;
}

inline bool WaitUntil(const std::function<bool()>& ready) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ready();
}

inline bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class Pane : public ::testing::Test {
protected:
    std::string socket;
    std::string dir;

    void SetUp() override {
        if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
        socket = "tovaskel-test-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir = MakeTempDir();
    }
    void TearDown() override {
        if (!socket.empty()) Tmux("kill-server");
    }

    std::string Tmux(const std::string& args) { return Output("tmux -L " + socket + " " + args + " 2>&1"); }

    // A pane of this size running an interactive shell in the test's folder.
    void Open(int columns, int rows) {
        Tmux("-f /dev/null new-session -d -s t -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
             " -c " + Quote(dir) + " " +
             Quote("env LANG=C.UTF-8 LC_ALL=C.UTF-8 PS1='$ ' bash --norc --noprofile -i"));
        Tmux("set -g window-size manual");
        ASSERT_TRUE(WaitUntil([&] { return Screen().rfind("$", 0) == 0; })) << Screen();
        ASSERT_EQ(symlink(AppBinary(), (dir + "/app").c_str()), 0);
    }
    std::string Screen() { return Tmux("capture-pane -p -t t"); }
    std::string ScreenWithHistory() { return Tmux("capture-pane -p -S -100 -t t"); }
    std::string Format(const std::string& f) {
        std::string v = Tmux("display -p -t t " + Quote(f));
        while (!v.empty() && v.back() == '\n') v.pop_back();
        return v;
    }
    bool OnAlternateScreen() { return Format("#{alternate_on}") == "1"; }
    bool CursorShown() { return Format("#{cursor_flag}") == "1"; }
    void Keys(const std::string& keys) { Tmux("send-keys -t t " + keys); }
    void Type(const std::string& text) { Tmux("send-keys -t t -l " + Quote(text)); }

    // The last line that shows something.
    std::string LastLine() {
        std::string s = Screen();
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        return s.substr(s.rfind('\n') + 1);
    }

    // Starts the program from the shell, after a shell command of its own;
    // its pid goes to a file.
    void Start(const std::string& before = "") {
        Type("sh -c 'echo $$ >pid; " + before + "exec ./app'");
        Keys("Enter");
        ASSERT_TRUE(WaitUntil([&] { return OnAlternateScreen(); })) << Screen();
    }
    void WaitForTitle() {
        ASSERT_TRUE(WaitUntil([&] { return NonBlank(Screen()) > 100; })) << Screen();
    }
    int Pid() { return std::atoi(ReadWholeFile(dir + "/pid").c_str()); }

    // After the program: the normal screen, the cursor on, this exit status,
    // and a shell that echoes what is typed and runs it.
    void ExpectShellBack(const std::string& status) {
        ASSERT_TRUE(WaitUntil([&] { return !OnAlternateScreen() && LastLine() == "$"; })) << ScreenWithHistory();
        Type("echo EXIT=$?");
        Keys("Enter");
        ASSERT_TRUE(WaitUntil([&] { return Screen().find("\nEXIT=") != std::string::npos; })) << Screen();
        EXPECT_NE(Screen().find("\nEXIT=" + status + "\n"), std::string::npos) << Screen();
        EXPECT_TRUE(CursorShown());
        Type("echo OK$((40+2))");
        Keys("Enter");
        EXPECT_TRUE(WaitUntil([&] {
            const std::string s = Screen();
            return s.find("echo OK$((40+2))") != std::string::npos && s.find("\nOK42") != std::string::npos;
        })) << Screen();
    }
};

}  // namespace tmux_pane
