/*
 * Runs the simulated program with scripted keys and checks its trace and its closing state. Ops
 * strips trace lines down to bare operations, so that a test can index them or search them with
 * Find. Stages goes further and folds a trace into a short list, with one entry for a fade of 64
 * steps, which is then compared whole. The cursor tests instead write a starting screen as JSON,
 * add a cursor shape to it, and read the shape back from the screen the run returns.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app/run.h"
#include "platform/console.h"
#include "platform/pc.h"
#include "tests/support.h"
#include "tests/sim_process.h"

namespace {

// The operation names of a trace, each with its arguments and result.
std::vector<std::string> Ops(const SimResult& r) {
    std::vector<std::string> ops;
    // Cuts the first word of the line, up to the first space. A line without a space is kept
    // whole, since npos + 1 wraps to 0.
    for (const std::string& line : r.TraceLines()) ops.push_back(line.substr(line.find(' ') + 1));
    return ops;
}

// Matches op as a prefix. A miss gives ops.size(), so a search chained from a miss misses too, and
// an EXPECT_LT on the two indexes fails.
size_t Find(const std::vector<std::string>& ops, const std::string& op, size_t from = 0) {
    for (size_t i = from; i < ops.size(); ++i)
        if (ops[i].rfind(op, 0) == 0) return i;
    return ops.size();
}

}  // namespace

TEST(RunSequence, StartUpAndCapturesComeBeforeAnythingChanges) {
    const SimResult r = RunSim({{"--keys", "<down><enter>"}, "", true});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> ops = Ops(r);
    // Three opening operations, 64 palette reads and 80 x 25 = 2000 cells at four operations each.
    ASSERT_GE(ops.size(), 3u + 64u + 8000u);
    EXPECT_EQ(ops[0], "SeedRandom");
    EXPECT_EQ(ops[1], "GetCursorShape = 6 7");
    EXPECT_EQ(ops[2], "SetCursorShape 38 7");
    for (int i = 0; i < 64; ++i) EXPECT_EQ(ops[3 + i].rfind("ReadDacEntry " + std::to_string(i) + " =", 0), 0u);
    // The screen is read column by column: (1, 1), (1, 2) ... (80, 25).
    EXPECT_EQ(ops[67], "CursorColumn = 1");
    EXPECT_EQ(ops[68], "CursorRow = 1");
    EXPECT_EQ(ops[69], "MoveCursor 1 1");
    EXPECT_EQ(ops[70].rfind("ReadCellAtCursor", 0), 0u);
    EXPECT_EQ(ops[73], "MoveCursor 1 2");
    // Cells follow from index 69, four operations apart. (80, 25) is cell 79 * 25 + 24 = 1999
    // counted from 0, so its MoveCursor is at 69 + 7996 = 8065.
    EXPECT_EQ(ops[69 + 4 * 1999], "MoveCursor 80 25");
    EXPECT_EQ(ops[69 + 4 * 2000].rfind("RandomBelow 9 = ", 0), 0u) << "then the wipe";
    // Nothing before the wipe writes to the screen or the palette.
    for (size_t i = 0; i < 69 + 4 * 2000; ++i) {
        EXPECT_NE(ops[i].rfind("Write", 0), 0u) << ops[i];
        EXPECT_NE(ops[i].rfind("Clear", 0), 0u) << ops[i];
    }
    // The title screen is drawn while the palette is black, then faded in.
    const size_t black = Find(ops, "WriteDacEntry 63 0 0 0");
    const size_t clear = Find(ops, "ClearScreen", black);
    const size_t fadeIn = Find(ops, "WriteDacEntry 0 0 0 0", clear);
    EXPECT_LT(black, clear);
    EXPECT_LT(clear, fadeIn);
    EXPECT_LT(fadeIn, ops.size());
}

TEST(RunSequence, BackToTheSystemPutsBackTheCursorFoundAtStart) {
    const std::string dir = MakeTempDir();
    uint8_t chars[25][80], attrs[25][80];
    for (auto& row : chars)
        for (uint8_t& c : row) c = ' ';
    for (auto& row : attrs)
        for (uint8_t& a : row) a = 7;
    for (int start : {0x06, 0x26, 0x00}) {
        std::string initial = WriteInitialScreen(dir, chars, attrs, 5, 20);
        std::string json = ReadWholeFile(initial);
        // The search starts one character before the end, so with a brace and a newline closing
        // the text it finds that brace, and the two fields go in just before it.
        json.insert(json.rfind('}', json.size() - 2), ", \"start\": " + std::to_string(start) + ", \"end\": 7");
        // The unnamed stream is destroyed at the end of the statement, which closes the file
        // before the run reads it.
        std::ofstream(initial) << json;
        const SimResult r = RunSim({{"--keys", "<down><enter>", "--initial", initial}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.screen.cursorStart, start);
        EXPECT_EQ(r.screen.cursorEnd, 7);
        EXPECT_EQ(r.screen.cursorColumn, 5);
        EXPECT_EQ(r.screen.cursorRow, 20);
    }
}

TEST(RunSequence, TheFormShowsTheCursorEvenIfItWasOffAtStart) {
    const std::string dir = MakeTempDir();
    uint8_t chars[25][80] = {}, attrs[25][80] = {};
    std::string initial = WriteInitialScreen(dir, chars, attrs, 1, 1);
    std::string json = ReadWholeFile(initial);
    json.insert(json.rfind('}', json.size() - 2), ", \"start\": 38, \"end\": 7");
    std::ofstream(initial) << json;
    const SimResult r = RunSim({{"--keys", "<enter><esc>", "--initial", initial}, dir});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.screen.cursorStart, 6) << "on, with its scan lines as read";
    EXPECT_EQ(r.screen.cursorEnd, 7);
    const SimResult closing = RunSim({{"--screen", "3"}});
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(r.screen.RowText(row), closing.screen.RowText(row)) << "the closing screen stays in view";
}

namespace {

// A whole run's trace reduced to its stages: the cursor shape, each wipe
// (what it does inside is the wipes' own business), each fade with its pause
// and direction, each screen drawn (by its line feeds), the restore, the keys
// taken, the record file and the end.
std::vector<std::string> Stages(const SimResult& r) {
    std::vector<std::string> stages;
    bool inWipe = false, inDraw = false;
    // dacWrites counts palette writes in a row; 64 of them and a Pause make one fade step.
    // stepBlack tells whether the step so far is all black, fadeFromBlack keeps that for the first
    // step and lastStepBlack for the latest.
    int drawnLines = 0, dacWrites = 0, fadeSteps = 0, fadePause = -1;
    bool fadeFromBlack = false, stepBlack = true, lastStepBlack = false;
    auto endDraw = [&] {
        if (inDraw) stages.push_back("DrawScreen " + std::to_string(drawnLines) + " lines");
        inDraw = false;
    };
    auto endFade = [&] {
        if (fadeSteps == 0) return;
        // The last step gives the direction: ending in black is a fade out. 64 steps ending in
        // colour with Pause 10 give "FadeIn 10 x64", marked if the first step was not black.
        stages.push_back(std::string(lastStepBlack ? "FadeOut " : "FadeIn ") + std::to_string(fadePause) +
                         (fadeFromBlack || lastStepBlack ? "" : " (not from black)") + " x" +
                         std::to_string(fadeSteps));
        fadeSteps = 0;
    };
    for (const std::string& line : r.TraceLines()) {
        const std::string op = line.substr(line.find(' ') + 1);
        auto is = [&](const char* prefix) { return op.rfind(prefix, 0) == 0; };
        if (is("WriteDacEntry")) {
            int index, red, green, blue;
            std::sscanf(op.c_str(), "WriteDacEntry %d %d %d %d", &index, &red, &green, &blue);
            if (dacWrites++ == 0) stepBlack = true;
            stepBlack = stepBlack && red == 0 && green == 0 && blue == 0;
            continue;
        }
        if (is("Pause") && dacWrites == 64) {
            // A drawing ends here, before the fade it leads into is recorded, so the two stages
            // keep their order.
            endDraw();
            inWipe = false;
            if (fadeSteps == 0) fadeFromBlack = stepBlack;
            ++fadeSteps;
            fadePause = std::atoi(op.c_str() + 6);
            lastStepBlack = stepBlack;
            dacWrites = 0;
            continue;
        }
        dacWrites = 0;
        // These can fall between the steps of a fade and must not end it. Any other operation ends
        // the fade first, so that its stage stands before the next one.
        if (is("ReadDacEntry") || is("ReadCellAtCursor") || is("Pause") || is("KeyWaiting")) continue;
        endFade();
        if (is("RandomBelow 9 ")) {
            endDraw();
            inWipe = true;
            stages.push_back("wipe");
        } else if (is("WriteCellAtCursor")) {
            inWipe = false;
            // The restore writes cell after cell; a run of them makes one stage.
            if (stages.back() != "RestoreScreen") stages.push_back("RestoreScreen");
        } else if (is("ClearScreen") && !inWipe) {
            // A clear inside a wipe is part of the wipe, which lasts until the first fade step or
            // restored cell; this one opens a drawing.
            endDraw();
            inDraw = true;
            drawnLines = 0;
        } else if (inDraw && op == "WriteChar 10") {
            // The whole operation is compared, so "WriteChar 100" is not taken for a line feed.
            ++drawnLines;
        } else if (is("SetCursorShape") || is("ReadKeyCode") || is("CreateTextFile") || is("CloseTextFile") ||
                   is("EndProgram")) {
            endDraw();
            stages.push_back(op);
        }
    }
    // A fade at the very end of the trace has no later operation to close it.
    endFade();
    return stages;
}

}  // namespace

// Each way out, stage by stage: the title screen drawn while black and faded
// in; the form faded in over the title's fade out, with the cursor shown
// once it is in view; the closing screen after a wipe and a fade out at
// once; the way back with the restore right after the wipe and no fade out
// before the fade in.
TEST(RunSequence, EachWayOutRunsItsStagesInOrder) {
    const std::vector<std::string> start = {"SetCursorShape 38 7", "wipe", "FadeOut 0 x64", "DrawScreen 30 lines",
                                            "FadeIn 10 x64"};
    auto with = [&](std::vector<std::string> rest) {
        std::vector<std::string> all = start;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    const std::vector<std::string> formOpens = {"ReadKeyCode = 13", "FadeOut 10 x64", "DrawScreen 24 lines",
                                                "FadeIn 10 x64", "SetCursorShape 6 7", "ReadKeyCode = 27"};
    const std::vector<std::string> wayBack = {"wipe", "RestoreScreen", "FadeIn 10 x64", "SetCursorShape 6 7"};

    {
        SCOPED_TRACE("back to the system");
        const SimResult r = RunSim({{"--keys", "<down><enter>"}, "", true});
        ASSERT_EQ(r.status, 0) << r.err;
        // Down arrives as two codes, 0 and then 80, and Enter as 13.
        std::vector<std::string> expected = with({"ReadKeyCode = 0", "ReadKeyCode = 80", "ReadKeyCode = 13"});
        expected.insert(expected.end(), wayBack.begin(), wayBack.end());
        expected.push_back("EndProgram 0");
        EXPECT_EQ(Stages(r), expected);
    }
    {
        SCOPED_TRACE("the record written");
        const SimResult r = RunSim({{"--keys", "<enter><esc>"}, "", true});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> expected = with(formOpens);
        expected.insert(expected.end(), {"CreateTextFile \".app\" = 0", "CloseTextFile", "wipe", "FadeOut 0 x64",
                                         "DrawScreen 24 lines", "FadeIn 10 x64", "EndProgram 0"});
        EXPECT_EQ(Stages(r), expected);
    }
    {
        SCOPED_TRACE("the record cannot be created");
        const std::string dir = MakeTempDir();
        ASSERT_EQ(mkdir((dir + "/.app").c_str(), 0755), 0);  // a directory of the record's name
        const SimResult r = RunSim({{"--keys", "<enter><esc>"}, dir, true});
        // The 5 from CreateTextFile is handed on to EndProgram and comes out as the status of the
        // process.
        ASSERT_EQ(r.status, 5) << r.err;
        std::vector<std::string> expected = with(formOpens);
        expected.push_back("CreateTextFile \".app\" = 5");
        expected.insert(expected.end(), wayBack.begin(), wayBack.end());
        expected.push_back("EndProgram 5");
        EXPECT_EQ(Stages(r), expected);
    }
}
