#include "tests/window/wave.h"

#include <cstdlib>
#include <fstream>

namespace {

struct Run {
    long start, length;
    int sign;
};

int Sign(int16_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

}  // namespace

std::vector<MeasuredTone> MeasureTones(const std::vector<int16_t>& samples, int rate) {
    std::vector<Run> runs;
    for (long i = 0; i < static_cast<long>(samples.size()); ++i) {
        const int s = Sign(samples[i]);
        if (runs.empty() || runs.back().sign != s)
            runs.push_back({i, 1, s});
        else
            ++runs.back().length;
    }
    std::vector<MeasuredTone> tones;
    size_t i = 0;
    while (i < runs.size()) {
        if (runs[i].sign == 0) {
            ++i;
            continue;
        }
        // Half periods of one length (within the sample that a frequency
        // which does not divide the rate wobbles by), and a last one cut
        // short where the tone stops.
        // The first may be cut short too, where a tone starts in the middle of
        // a wave.
        long reference = runs[i].length;
        if (i + 1 < runs.size() && runs[i + 1].sign != 0 && runs[i + 1].length > reference) reference = runs[i + 1].length;
        size_t end = i + 1;
        while (end < runs.size() && runs[end].sign != 0) {
            const bool alike = std::labs(runs[end].length - reference) <= 2;
            const bool cutShort = runs[end].length < reference && (end + 1 == runs.size() || runs[end + 1].sign == 0);
            if (!alike && !cutShort) break;
            ++end;
        }
        MeasuredTone tone;
        tone.start = runs[i].start;
        tone.length = runs[end - 1].start + runs[end - 1].length - tone.start;
        // The crossings inside the tone: from the second half period's start
        // to the last one's.
        if (end - i >= 3) {
            const long first = runs[i + 1].start, last = runs[end - 1].start;
            tone.hz = (static_cast<double>(end - i - 2) / 2) * rate / static_cast<double>(last - first);
        }
        tones.push_back(tone);
        i = end;
    }
    return tones;
}

std::vector<int16_t> ReadSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<int16_t> samples;
    int16_t v;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v)) samples.push_back(v);
    return samples;
}
