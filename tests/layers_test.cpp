// The layers: which folder's sources may include which folder's headers. The
// program's modules stand on the emulated PC; the pieces that draw the
// machine (vt/, vga/) stand on the PC alone; each host stands on what it
// shows. A new folder, or a new crossing, is a change to this table. And no
// header exports a variable that anyone may change.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each folder and the folders its files may include besides its own; no
// looser than the code (TheTableIsNoLooserThanTheCode).
const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"platform", {}},
    {"ansi", {"platform"}},
    {"effects", {"platform"}},
    {"screens", {"ansi", "platform"}},
    {"app", {"ansi", "effects", "screens", "platform"}},
    // What draws the machine for a host: on the PC alone.
    {"vt", {"platform"}},
    {"vga", {"platform"}},
    // The group's service around a session: on the PC's files alone.
    {"service", {"platform"}},
    // The hosts.
    {"terminal", {"app", "platform", "service", "vt"}},
    {"sim", {"ansi", "app", "platform", "screens", "service", "vga", "vt"}},
    {"web", {"app", "platform", "vga"}},
    {"window", {"app", "platform", "vga"}},
    // Around the program.
    {"tests", {"ansi", "app", "effects", "platform", "screens", "service", "sim", "terminal", "vga", "vt", "window"}},
    {"bench", {"app", "platform", "screens", "sim", "terminal", "vt"}},
    {"fuzz", {"ansi", "platform", "sim", "terminal", "vt"}},
    {"tools", {"platform", "vga"}},  // vga/: the icon is drawn from the VGA font
};

// Headers that only these folders may include, whatever kMayInclude allows:
// the machine as the platform's services change it. The hosts and the
// program read pc::TheMachine; a host that brings a screen of its own loads
// a whole machine; the tests and tools set one up in place.
const std::map<std::string, std::set<std::string>> kKeptTo = {
    {"platform/machine_state.h", {"platform", "tests", "fuzz", "bench"}},
};

// The folder a path starts with ("" for none).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// An include of the code base: the target of #include "x/y.h", or of
// #include <x/y.h> when x is one of the code base's folders (any other <...>
// is the system's); false for a line that is no such include.
bool ProjectInclude(const std::string& line, std::string& target, char& open) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return false;
    const size_t at = line.find_first_not_of(" \t", i + 7);
    if (at == std::string::npos || (line[at] != '"' && line[at] != '<')) return false;
    open = line[at];
    const size_t close = line.find(open == '"' ? '"' : '>', at + 1);
    target = line.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
    return open == '"' || kMayInclude.count(FolderOf(target)) > 0;
}

// Every include in text that a file in folder may not make, as
// "line N: #include "x"" with the reason.
std::vector<std::string> Crossings(const std::string& folder, const std::string& text) {
    std::vector<std::string> found;
    const auto allowed = kMayInclude.find(folder);
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::string target;
        char open;
        if (!ProjectInclude(line, target, open)) continue;
        const std::string where = "line " + std::to_string(number) + ": #include " + open + target + (open == '"' ? '"' : '>');
        const std::string to = FolderOf(target);
        if (allowed == kMayInclude.end())
            found.push_back(where + " (folder " + folder + "/ is not in the table)");
        else if (to.empty())
            found.push_back(where + " (names no folder)");
        else if (to != folder && !allowed->second.count(to))
            found.push_back(where + " (" + folder + "/ may not include " + to + "/)");
        else if (kKeptTo.count(target) && !kKeptTo.at(target).count(folder))
            found.push_back(where + " (kept from " + folder + "/)");
    }
    return found;
}

TEST(Layers, TheCheckerFindsEachKindOfCrossing) {
    struct Case {
        const char* what;
        std::string folder;
        std::string text;
        std::vector<std::string> crossings;
    };
    const Case cases[] = {
        {"its own folder and the PC", "app", "#include \"app/run.h\"\n#include \"platform/console.h\"\n", {}},
        {"the system's headers are not looked at", "platform", "#include <cstdio>\n#include <sys/stat.h>\n", {}},
        {"angle brackets around a folder of ours", "platform", "#include <cstdio>\n#include <app/run.h>\n",
         {"line 2: #include <app/run.h> (platform/ may not include app/)"}},
        {"angle brackets with spaces", "vt", "# include  <terminal/pane_capture.h>\n",
         {"line 1: #include <terminal/pane_capture.h> (vt/ may not include terminal/)"}},
        {"the PC reaching up into the program", "platform", "#include \"platform/host.h\"\n#include \"app/run.h\"\n",
         {"line 2: #include \"app/run.h\" (platform/ may not include app/)"}},
        {"spaces inside the directive", "vga", "  #  include   \"vt/render.h\"\n",
         {"line 1: #include \"vt/render.h\" (vga/ may not include vt/)"}},
        {"the window host is free of vt/", "window", "#include \"vga/picture.h\"\n#include \"vt/keys.h\"\n",
         {"line 2: #include \"vt/keys.h\" (window/ may not include vt/)"}},
        {"the terminal host starts the window program, never includes it", "terminal", "#include \"window/launch.h\"\n",
         {"line 1: #include \"window/launch.h\" (terminal/ may not include window/)"}},
        {"the machine is changed by the platform, not by a host", "terminal",
         "#include \"platform/machine.h\"\n#include \"platform/machine_state.h\"\n",
         {"line 2: #include \"platform/machine_state.h\" (kept from terminal/)"}},
        {"nor by the program", "app", "#include <platform/machine_state.h>\n",
         {"line 1: #include <platform/machine_state.h> (kept from app/)"}},
        {"a test sets a machine up", "tests", "#include \"platform/machine_state.h\"\n", {}},
        {"a path up out of the folder", "app", "#include \"../vt/render.h\"\n",
         {"line 1: #include \"../vt/render.h\" (app/ may not include ../)"}},
        {"the interpreter does not know the application", "ansi", "#include \"app/form.h\"\n",
         {"line 1: #include \"app/form.h\" (ansi/ may not include app/)"}},
        {"an include that names no folder", "sim", "#include \"json.h\"\n",
         {"line 1: #include \"json.h\" (names no folder)"}},
        {"a folder the table does not know", "extra", "#include \"platform/pc.h\"\n",
         {"line 1: #include \"platform/pc.h\" (folder extra/ is not in the table)"}},
        {"a comment or a string is not an include", "platform", "// #include \"app/run.h\"\nconst char* s = \"#include \\\"app/x.h\\\"\";\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Crossings(c.folder, c.text), c.crossings);
    }
}

bool IsSource(const std::string& path) {
    for (const char* ext : {".h", ".cpp", ".c"}) {
        const std::string e = ext;
        if (path.size() > e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0) return true;
    }
    return false;
}

// The source files under top, relative to it: every one in the tree, tracked
// or not, outside build folders, hidden ones and node_modules.
std::vector<std::string> SourceFiles(const std::string& top) {
    std::vector<std::string> files;
    namespace fs = std::filesystem;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name[0] == '.' || name.rfind("build", 0) == 0 || name == "node_modules")) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) {
            const std::string path = fs::relative(it->path(), top).string();
            if (IsSource(path)) files.push_back(path);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every crossing in the tree under top, one line each: "path line N: ...".
std::string TreeCrossings(const std::string& top) {
    std::string crossings;
    for (const std::string& path : SourceFiles(top))
        for (const std::string& c : Crossings(FolderOf(path), ReadFile(top + "/" + path)))
            crossings += path + " " + c + "\n";
    return crossings;
}

TEST(Layers, TheWholeTreeIsRead) {
    // Files git does not know yet are read as well; build folders are not.
    const std::filesystem::path top =
        std::filesystem::path(testing::TempDir()) / ("layers_tree_" + std::to_string(getpid()));
    std::filesystem::remove_all(top);
    const std::pair<const char*, const char*> files[] = {
        {"app/new_module.cpp", "#include \"app/run.h\"\n\n#include <vt/render.h>\n"},
        {"vga/picture.h", "#include \"platform/pc.h\"\n"},
        {"build/debug/app/generated.cpp", "#include \"vt/render.h\"\n"},
        {"build-asan/x.h", "#include \"vt/render.h\"\n"},
        {".git/hooks/x.c", "#include \"vt/render.h\"\n"},
        {"web/node_modules/y/z.h", "#include \"vt/render.h\"\n"},
        {"docs/notes.txt", "#include \"vt/render.h\"\n"},
    };
    for (const auto& [path, text] : files) {
        std::filesystem::create_directories((top / path).parent_path());
        std::ofstream(top / path) << text;
    }
    EXPECT_EQ(TreeCrossings(top.string()), "app/new_module.cpp line 3: #include <vt/render.h> (app/ may not include vt/)\n");
    std::filesystem::remove_all(top);
}

TEST(Layers, EveryIncludeKeepsToTheTable) {
    const std::string top = TOVASKEL_SOURCE_DIR;
    std::set<std::string> folders;
    for (const std::string& path : SourceFiles(top)) folders.insert(FolderOf(path));
    for (const char* folder : {"platform", "app", "vt", "vga", "sim", "terminal", "tests"})
        EXPECT_TRUE(folders.count(folder)) << "no sources found in " << folder << "/";
    EXPECT_EQ(TreeCrossings(top), "");
}

// Every crossing the table allows is made by some file: a folder that stops
// including another one is taken off the table, so that it cannot start again
// unseen.
TEST(Layers, TheTableIsNoLooserThanTheCode) {
    const std::string top = TOVASKEL_SOURCE_DIR;
    std::map<std::string, std::set<std::string>> used;
    for (const std::string& path : SourceFiles(top)) {
        std::istringstream in(ReadFile(top + "/" + path));
        std::string line, target;
        char open;
        while (std::getline(in, line))
            if (ProjectInclude(line, target, open)) used[FolderOf(path)].insert(FolderOf(target));
    }
    std::string unused;
    for (const auto& [folder, allowed] : kMayInclude)
        for (const std::string& to : allowed)
            if (!used[folder].count(to)) unused += folder + "/ never includes " + to + "/\n";
    EXPECT_EQ(unused, "");
}

// Every variable a header exports that anyone may change, as "line N: ...":
// an extern object that is not const, or an inline variable that is neither
// const nor constexpr. Module state stays in its module, read through
// accessors.
std::vector<std::string> MutableGlobals(const std::string& text) {
    static const std::regex kExtern(R"(^\s*extern\s+(?!const\b|constexpr\b|"C"))");
    static const std::regex kInline(R"(^\s*(static\s+)?inline\s+(?!const\b|constexpr\b)[\w:<>, ]+[\s&*]+\w+(\s*\[[^\]]*\])*\s*(=|\{|;))");
    std::vector<std::string> found;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
        if (std::regex_search(line, kExtern) || std::regex_search(line, kInline))
            found.push_back("line " + std::to_string(number) + ": " + line);
    return found;
}

TEST(Layers, TheCheckerFindsEachMutableGlobal) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"an extern object", "extern int Count;\n", {"line 1: extern int Count;"}},
        {"an extern array", "\n  extern Text Answers[15];\n", {"line 2:   extern Text Answers[15];"}},
        {"an inline variable", "inline int Count = 0;\n", {"line 1: inline int Count = 0;"}},
        {"a read-only view and constants", "extern const Machine& TheMachine;\nextern const char kHelp[];\n"
                                            "inline constexpr int kRows = 25;\ninline const int kLimit = 3;\n", {}},
        {"functions, inline or declared", "inline Cell& CellAt(int c, int r) { return cells[r][c]; }\n"
                                           "inline bool Tracing() { return on; }\nextern \"C\" int f(int);\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MutableGlobals(c.text), c.found);
    }
}

TEST(Layers, NoHeaderExportsAMutableGlobal) {
    const std::string top = TOVASKEL_SOURCE_DIR;
    std::string found;
    for (const std::string& path : SourceFiles(top)) {
        if (path.size() < 2 || path.compare(path.size() - 2, 2, ".h") != 0) continue;
        for (const std::string& g : MutableGlobals(ReadFile(top + "/" + path))) found += path + " " + g + "\n";
    }
    EXPECT_EQ(found, "");
}

}  // namespace
