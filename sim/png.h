// --png: the VGA picture of the machine as a PNG file.
#pragma once

#include <string>

// A picture of the screen as a VGA shows it (--png).
bool SimWritePng(const char* path, std::string& error);
