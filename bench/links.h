// The real program behind slow links: the bench's pseudo-terminal read at a
// limited rate, as SSH over a mobile connection, a serial line or a telnet
// bridge would take the bytes.
#pragma once

#include <string>
#include <vector>

struct LinkPrograms {
    std::string app;       // tovaskel-apply
    std::string traced;    // the counting build, which writes the platform's trace when asked
    std::string launcher;  // tovaskel-bench-launch
    std::string dir;       // a folder of the bench's own
};

// Runs each link, prints its table; a line for each goal missed goes to missed.
void SlowLinks(const LinkPrograms& p, std::vector<std::string>& notes, std::vector<std::string>& missed);
