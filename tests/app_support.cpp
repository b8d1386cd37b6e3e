/*
 * Builds what whole-program tests need at either end: the arguments and directory that start a
 * run, and the exact bytes expected in its record.
 */
#include "tests/app_support.h"


namespace app_test {

SimRun ProgramRun(const std::string& keys, const std::string& workDir) {
    SimRun run;
    run.args = {"--keys", "<wait:2000>" + keys, "--key-gap", "100"};
    // Pass a directory to let a run find files that are already there.
    run.workDir = workDir.empty() ? MakeTempDir() : workDir;
    return run;
}

std::string ExpectedRecord(const std::array<std::string, 15>& a) {
    // a[8] to a[14] are the bracketed lines; an empty answer still leaves "[]".
    const std::string crlf = "\r\n";
    return "Name...............:" + a[0] + crlf + "Handle.............:" + a[1] + crlf + "Email..............:" + a[2] +
           crlf + "Age................:" + a[3] + crlf + "Voice #............:" + a[4] + crlf +
           "Affils.............:" + a[5] + crlf + "Recent Affils......:" + a[6] + crlf + "Years of drawing...:" + a[7] +
           crlf + "Why I want to join.:" + crlf + "[" + a[8] + "]" + crlf + "[" + a[9] + "]" + crlf + "[" + a[10] +
           "]" + crlf + "[" + a[11] + "]" + crlf + "[" + a[12] + "]" + crlf + "[" + a[13] + "]" + crlf + "[" + a[14] +
           "]" + crlf;
}

}  // namespace app_test
