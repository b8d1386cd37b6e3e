// The layers: which folder's sources may include which folder's headers. The
// program's modules stand on the emulated PC; the pieces that draw the
// machine (vt/, vga/) stand on the PC alone; each host stands on what it
// shows. A new folder, or a new crossing, is a change to this table.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::set<std::string> kCore = {"platform", "ansi", "effects", "screens", "app"};

std::set<std::string> With(std::set<std::string> base, const std::set<std::string>& more) {
    base.insert(more.begin(), more.end());
    return base;
}

// Each folder and the folders its files may include (its own among them).
const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"platform", {"platform"}},
    {"ansi", {"ansi", "platform"}},
    {"effects", {"effects", "platform"}},
    {"screens", {"screens", "ansi", "platform"}},
    {"app", {"app", "ansi", "effects", "screens", "platform"}},
    // What draws the machine for a host: on the PC alone.
    {"vt", {"vt", "platform"}},
    {"vga", {"vga", "platform"}},
    // The group's service around a session: on the PC's files alone.
    {"service", {"service", "platform"}},
    // The hosts.
    {"terminal", With(kCore, {"terminal", "vt", "window", "service"})},  // window/: a launcher for the window host
    {"sim", With(kCore, {"sim", "vt", "vga", "service"})},
    {"web", {"web", "platform", "vga", "app"}},
    {"window", {"window", "platform", "vga", "app"}},
    // Around the program.
    {"tests", With(kCore, {"tests", "vt", "vga", "sim", "terminal", "web", "window", "tools", "service"})},
    {"bench", With(kCore, {"bench", "vt", "vga", "sim", "terminal", "service"})},
    {"fuzz", With(kCore, {"fuzz", "vt", "vga", "sim", "terminal"})},
    {"tools", {"tools", "platform"}},
};

// The folder a path starts with ("" for none).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// Every #include "..." in text that a file in folder may not make, as
// "line N: #include "x"" with the reason.
std::vector<std::string> Crossings(const std::string& folder, const std::string& text) {
    std::vector<std::string> found;
    const auto allowed = kMayInclude.find(folder);
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line[i] != '#') continue;
        i = line.find_first_not_of(" \t", i + 1);
        if (i == std::string::npos || line.compare(i, 7, "include") != 0) continue;
        const size_t open = line.find_first_not_of(" \t", i + 7);
        if (open == std::string::npos || line[open] != '"') continue;  // <...> is the system's
        const size_t close = line.find('"', open + 1);
        const std::string target = line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        const std::string where = "line " + std::to_string(number) + ": #include \"" + target + "\"";
        const std::string to = FolderOf(target);
        if (allowed == kMayInclude.end())
            found.push_back(where + " (folder " + folder + "/ is not in the table)");
        else if (to.empty())
            found.push_back(where + " (names no folder)");
        else if (!allowed->second.count(to))
            found.push_back(where + " (" + folder + "/ may not include " + to + "/)");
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
        {"the system's headers are not looked at", "platform", "#include <cstdio>\n#include <app/run.h>\n", {}},
        {"the PC reaching up into the program", "platform", "#include \"platform/host.h\"\n#include \"app/run.h\"\n",
         {"line 2: #include \"app/run.h\" (platform/ may not include app/)"}},
        {"spaces inside the directive", "vga", "  #  include   \"vt/render.h\"\n",
         {"line 1: #include \"vt/render.h\" (vga/ may not include vt/)"}},
        {"the window host is free of vt/", "window", "#include \"vga/picture.h\"\n#include \"vt/keys.h\"\n",
         {"line 2: #include \"vt/keys.h\" (window/ may not include vt/)"}},
        {"the terminal host may launch the window host", "terminal", "#include \"window/launch.h\"\n", {}},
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

// The source files of the repository, relative to its top: those git tracks,
// or where there is no git, every source outside build folders and hidden
// ones.
std::vector<std::string> SourceFiles(const std::string& top) {
    std::vector<std::string> files;
    const std::string command = "git -C '" + top + "' ls-files 2>/dev/null";
    if (FILE* git = popen(command.c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, git)) {
            std::string path = line;
            if (!path.empty() && path.back() == '\n') path.pop_back();
            if (IsSource(path)) files.push_back(path);
        }
        pclose(git);
    }
    if (!files.empty()) return files;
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
    return files;
}

TEST(Layers, EveryIncludeKeepsToTheTable) {
    const std::string top = TOVASKEL_SOURCE_DIR;
    const std::vector<std::string> files = SourceFiles(top);
    std::set<std::string> folders;
    std::string crossings;
    for (const std::string& path : files) {
        std::ifstream in(top + "/" + path);
        ASSERT_TRUE(in) << path;
        std::stringstream text;
        text << in.rdbuf();
        folders.insert(FolderOf(path));
        for (const std::string& c : Crossings(FolderOf(path), text.str())) crossings += path + " " + c + "\n";
    }
    for (const char* folder : {"platform", "app", "vt", "vga", "sim", "terminal", "tests"})
        EXPECT_TRUE(folders.count(folder)) << "no sources found in " << folder << "/";
    EXPECT_EQ(crossings, "");
}

}  // namespace
