// The worked example of the record: what is typed into the fifteen fields,
// and the record the program writes for it.
#pragma once

inline constexpr const char* kWorkedAnswers[15] = {
    "Jo Sample", "josample", "none", "19", "555-0142", "none", "a local club", "4", "I like to draw ANSI art",
    "and want to learn more.", "", "", "", "", ""};

inline constexpr char kWorkedRecord[] =
    "Name...............:Jo Sample\r\n"
    "Handle.............:josample\r\n"
    "Email..............:none\r\n"
    "Age................:19\r\n"
    "Voice #............:555-0142\r\n"
    "Affils.............:none\r\n"
    "Recent Affils......:a local club\r\n"
    "Years of drawing...:4\r\n"
    "Why I want to join.:\r\n"
    "[I like to draw ANSI art]\r\n"
    "[and want to learn more.]\r\n"
    "[]\r\n[]\r\n[]\r\n[]\r\n[]\r\n";
