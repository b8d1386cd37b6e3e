// Reading a speaker's samples back as tones: runs of one sign make half
// periods, and runs of one length make a tone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MeasuredTone {
    long start = 0;   // its first sample
    long length = 0;  // in samples
    double hz = 0;    // from its zero crossings
};

std::vector<MeasuredTone> MeasureTones(const std::vector<int16_t>& samples, int rate);

// Signed 16-bit mono samples from a raw file.
std::vector<int16_t> ReadSamples(const std::string& path);
