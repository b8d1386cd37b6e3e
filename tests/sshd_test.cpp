// The program served as the group serves it: the forced command of an sshd
// of the test's own (its own configuration, host key and port on 127.0.0.1,
// a key-only login), with applicants coming in through ssh -tt in tmux panes
// as people do. Ten at once, five of them on one handle, leave ten whole
// records that never replaced one another and ten lines in the log, and an
// eleventh meanwhile finds every place taken; an applicant whose ssh is
// killed leaves a session that ends at once, logged as hung up, with nothing
// saved, and its place free again.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "tests/tmux_pane.h"

namespace {

using namespace tmux_pane;

bool Have(const char* path) { return access(path, X_OK) == 0; }

// A port that was free a moment ago, on 127.0.0.1.
int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return -1;
    close(s);
    return ntohs(a.sin_port);
}

bool Accepts(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (s >= 0) close(s);
    return ok;
}

std::string UserName() {
    std::string name = Output("id -un");
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

// As many places as the ten applicants at once take.
constexpr int kPlaces = 10;

struct Applicant {
    std::string name, handle;
};

class Sshd : public ::testing::Test {
protected:
    std::string dir, records, log, socket;
    int port = -1;
    pid_t sshd = -1;

    void SetUp() override {
        if (!Have("/usr/sbin/sshd") || !Have("/usr/bin/ssh") || !Have("/usr/bin/ssh-keygen"))
            GTEST_SKIP() << "openssh-server and openssh-client are not installed";
        if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
        // sshd run by root keeps its unprivileged children in this empty folder.
        if (geteuid() == 0) {
            ASSERT_EQ(std::system("mkdir -p -m 0755 /run/sshd"), 0);
        }
        dir = MakeTempDir();
        records = dir + "/records";
        log = dir + "/sessions.log";
        ASSERT_EQ(mkdir(records.c_str(), 0700), 0);
        ASSERT_EQ(std::system(("ssh-keygen -q -t ed25519 -N '' -f " + dir + "/host_key && ssh-keygen -q -t ed25519 "
                               "-N '' -f " + dir + "/applicant_key && cp " + dir + "/applicant_key.pub " + dir +
                               "/authorized_keys")
                                  .c_str()),
                  0);
        for (int attempt = 0; attempt < 5 && sshd < 0; ++attempt) StartSshd();
        ASSERT_GT(sshd, 0) << ReadWholeFile(dir + "/sshd.log");
        static int tests;
        socket = "tovaskel-sshd-" + std::to_string(getpid()) + "-" + std::to_string(++tests);
    }

    void TearDown() override {
        if (!socket.empty()) Tmux("kill-server");
        if (sshd > 0) {
            kill(sshd, SIGTERM);
            waitpid(sshd, nullptr, 0);
        }
    }

    // An sshd on a free port whose one user logs in with the applicant's key
    // and gets the program, whatever it asks for.
    void StartSshd() {
        port = FreePort();
        std::ofstream config(dir + "/sshd_config");
        config << "ListenAddress 127.0.0.1:" << port << "\n"
               << "HostKey " << dir << "/host_key\n"
               << "PidFile none\n"
               << "AuthorizedKeysFile " << dir << "/authorized_keys\n"
               << "StrictModes no\nUsePAM no\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
               // Ten log in at once, on a loaded machine slowly, and the check
               // that sshd listens is one more connection: sshd's default
               // begins to drop new connections at ten not yet logged in.
               << "MaxStartups 100\n"
               << "PermitRootLogin prohibit-password\nPrintMotd no\nPrintLastLog no\n"
               << "Match User " << UserName() << "\n"
               << "    ForceCommand " << TOVASKEL_APP_BINARY << " --records " << records << " --log " << log
               << " --max-sessions " << kPlaces << "\n"
               << "    PermitTTY yes\n    AcceptEnv COLORTERM LANG\n"
               << "    AllowTcpForwarding no\n    X11Forwarding no\n    AllowAgentForwarding no\n"
               << "    PermitTunnel no\n";
        config.close();
        const pid_t pid = fork();
        if (pid == 0) {
            const std::string out = dir + "/sshd.log";
            if (!freopen(out.c_str(), "a", stderr)) _exit(127);
            execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-e", "-f", (dir + "/sshd_config").c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            if (Accepts(port)) {
                sshd = pid;
                return;
            }
            if (waitpid(pid, nullptr, WNOHANG) == pid) return;  // the port was taken meanwhile
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }

    std::string Tmux(const std::string& args) { return Output("tmux -L " + socket + " " + args + " 2>&1"); }

    // An applicant's terminal: a tmux window of 80 x 25 in which ssh -tt
    // logs in (ssh is the pane's own process).
    void OpenApplicant(int i) {
        const std::string ssh = "exec env LANG=C.UTF-8 ssh -tt -F /dev/null -o SendEnv=LANG -i " + dir +
                                "/applicant_key -p " + std::to_string(port) +
                                " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR"
                                " -o BatchMode=yes -o IdentitiesOnly=yes " +
                                UserName() + "@127.0.0.1";
        const std::string window = "w" + std::to_string(i);
        if (i == 0)
            Tmux("-f /dev/null new-session -d -s t -n " + window + " -x 80 -y 25 " + Quote(ssh));
        else
            Tmux("new-window -d -t t: -n " + window + " " + Quote(ssh));
        // The pane stays, with what it showed, once ssh has ended. (With
        // window-size manual, tmux 3.3a falls over at new-window.)
        if (i == 0) {
            Tmux("set -g remain-on-exit on");
            Tmux("set -g default-size 80x25");
        }
    }
    std::string Target(int i) { return "t:w" + std::to_string(i); }
    std::string Screen(int i) { return Tmux("capture-pane -p -t " + Target(i)); }
    // With what scrolled off: tmux's line for a dead pane can push a short
    // last line out of view.
    std::string ScreenWithHistory(int i) { return Tmux("capture-pane -p -S -100 -t " + Target(i)); }
    bool CursorShown(int i) { return Tmux("display -p -t " + Target(i) + " '#{cursor_flag}'") == "1\n"; }
    bool Ended(int i) { return Tmux("display -p -t " + Target(i) + " '#{pane_dead}'") == "1\n"; }
    void Keys(int i, const std::string& keys) { Tmux("send-keys -t " + Target(i) + " " + keys); }
    void Type(int i, const std::string& text) { Tmux("send-keys -t " + Target(i) + " -l " + Quote(text)); }
    int PanePid(int i) { return std::atoi(Tmux("display -p -t " + Target(i) + " '#{pane_pid}'").c_str()); }

    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        std::istringstream in(ReadWholeFile(log));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

// The record that the simulation driver writes for the same keys.
std::string SimulatedRecord(const Applicant& a) {
    const std::string work = MakeTempDir();
    const SimResult r =
        RunSim({{"--key-gap", "100", "--keys", "<wait:2000><enter>" + a.name + "<enter>" + a.handle + "<esc>"}, work});
    EXPECT_EQ(r.status, 0) << r.err;
    return ReadWholeFile(work + "/" + a.handle + ".app");
}

}  // namespace

TEST_F(Sshd, TenApplicantsAtOnceFiveOnOneHandleLeaveTenRecordsAndTenLines) {
    std::vector<Applicant> applicants;
    for (int i = 0; i < 5; ++i) applicants.push_back({"Same Handle " + std::to_string(i), "samehandle"});
    for (int i = 5; i < 10; ++i) applicants.push_back({"Own Handle " + std::to_string(i), "own" + std::to_string(i)});
    const int n = static_cast<int>(applicants.size());

    for (int i = 0; i < n; ++i) OpenApplicant(i);
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(WaitUntil([&] { return Screen(i).find("\xE2\x96\x88") != std::string::npos; }))
            << "applicant " << i << "\n" << Screen(i);
    for (int i = 0; i < n; ++i) Keys(i, "Enter");
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(WaitUntil([&] { return CursorShown(i); })) << "applicant " << i << "\n" << Screen(i);
        Type(i, applicants[static_cast<size_t>(i)].name);
        Keys(i, "Enter");
        Type(i, applicants[static_cast<size_t>(i)].handle);
    }
    // All ten are in the form: the eleventh is turned away in one line.
    OpenApplicant(n);
    ASSERT_TRUE(WaitUntil([&] { return Ended(n); })) << Screen(n);
    EXPECT_NE(ScreenWithHistory(n).find("all 10 places are taken, try again later"), std::string::npos)
        << ScreenWithHistory(n);
    // The five on one handle press Esc together, then the others.
    for (int i = 0; i < n; ++i) Keys(i, "Escape");
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(WaitUntil([&] { return Ended(i); })) << "applicant " << i << "\n" << Screen(i);

    // Every closing screen says that the answers reached the group.
    for (int i = 0; i < n; ++i)
        EXPECT_NE(ScreenWithHistory(i).find("Your answers have reached the tovaskel crew"), std::string::npos)
            << ScreenWithHistory(i);

    std::vector<std::string> want = {"samehandle.app", "samehandle-2.app", "samehandle-3.app", "samehandle-4.app",
                                     "samehandle-5.app"};
    for (int i = 5; i < 10; ++i) want.push_back("own" + std::to_string(i) + ".app");
    std::sort(want.begin(), want.end());
    std::vector<std::string> files = FilesIn(records);
    // The places' locks aside.
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const std::string& f) { return f.rfind(".place-", 0) == 0; }),
                files.end());
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files, want);

    // Each record byte for byte the simulation's for its answers; the five on
    // one handle in whatever order they came.
    std::multiset<std::string> expected, got;
    for (const Applicant& a : applicants) expected.insert(SimulatedRecord(a));
    for (const std::string& f : files) {
        got.insert(ReadWholeFile(records + "/" + f));
        struct stat st;
        ASSERT_EQ(stat((records + "/" + f).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << f;
    }
    EXPECT_TRUE(got == expected);

    // Ten lines: each saved, from 127.0.0.1, naming its handle and a record
    // of it; every record named once. And the one turned away.
    std::vector<std::string> lines = LogLines();
    const auto refused = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find(" outcome=\"no place\" record=\"\" status=75 ") != std::string::npos;
    });
    ASSERT_NE(refused, lines.end()) << ReadWholeFile(log);
    lines.erase(refused);
    EXPECT_EQ(lines.size(), static_cast<size_t>(n)) << ReadWholeFile(log);
    const std::regex saved(
        "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ pid=\\d+ peer=127\\.0\\.0\\.1:\\d+ node=- handle=\"([a-z0-9]+)\" "
        "outcome=\"saved\" record=\"(\\1(-\\d)?\\.app)\" status=0 seconds=\\d+");
    std::set<std::string> named;
    for (const std::string& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, saved)) << line;
        named.insert(m[2]);
    }
    EXPECT_EQ(std::vector<std::string>(named.begin(), named.end()), want);
}

TEST_F(Sshd, AKilledClientEndsItsSessionAtOnceAsHungUpAndSavesNothing) {
    OpenApplicant(0);
    ASSERT_TRUE(WaitUntil([&] { return Screen(0).find("\xE2\x96\x88") != std::string::npos; })) << Screen(0);
    Keys(0, "Enter");
    ASSERT_TRUE(WaitUntil([&] { return CursorShown(0); })) << Screen(0);
    Type(0, "Gone Soon");
    Keys(0, "Enter");
    Type(0, "gone");
    ASSERT_TRUE(WaitUntil([&] { return Screen(0).find("gone") != std::string::npos; })) << Screen(0);

    const auto killed = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(PanePid(0), SIGKILL), 0);
    bool logged = false;
    while (!logged && std::chrono::steady_clock::now() - killed < std::chrono::seconds(10)) {
        logged = !LogLines().empty();
        if (!logged) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto took = std::chrono::steady_clock::now() - killed;
    ASSERT_TRUE(logged) << "no line in the log";
    RecordProperty("hang_up_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    // Within a second as the applicant's server sees it; the bound leaves
    // room for a loaded machine.
    EXPECT_LT(took, std::chrono::seconds(2)) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                                             << " ms";
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(".* handle=\"gone\" outcome=\"hung up\" record=\"\" "
                                                      "status=129 seconds=\\d+")))
        << lines[0];
    std::vector<std::string> files = FilesIn(records);
    EXPECT_EQ(files, std::vector<std::string>{".place-1"}) << "nothing saved, the place's lock alone";
    // The place went with the session: its lock is free again.
    const int place = open((records + "/.place-1").c_str(), O_RDWR);
    ASSERT_GE(place, 0);
    EXPECT_EQ(flock(place, LOCK_EX | LOCK_NB), 0);
    close(place);
}
