/*
 * Brings the platform's separate module states back to their start together, and turns a clock
 * time into a random seed.
 */
#include "platform/host_services.h"

#include <sys/time.h>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/video.h"

void PlatformReset() {
    pc::PowerOn();
    ConsoleReset();
    VideoReset();
    ToldReset();
    FilesReset();
}

uint32_t TimeOfDaySeed(int64_t microseconds) {
    // 2,500,000 microseconds give 2 * 1000003 + 500000 = 2500006; larger results wrap modulo 2^32.
    return static_cast<uint32_t>(microseconds / 1000000) * 1000003u + static_cast<uint32_t>(microseconds % 1000000);
}

uint32_t TimeOfDaySeed() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return TimeOfDaySeed(static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec);
}
