// The window host: the emulated PC in a window of its own, through SDL. The
// window shows the VGA's picture at the largest whole scale that fits,
// centred on black (or in the 4:3 shape of a VGA monitor), the speaker
// plays through the sound card, and the keys come from SDL's key and text
// events.
#pragma once

#include <cstdint>

struct WindowOptions {
    int scale = 0;              // dots a VGA dot across; 0: the largest the desktop takes
    bool monitorShape = false;  // 4:3, as a VGA monitor showed the 720 x 400 dots
    bool fixedSeed = false;
    uint32_t seed = 0;
    // How far ahead of the sound already rendered a change of the speaker
    // plays, beyond the callback's own two buffers: the program may wake this
    // late from a pause before a tone would come out longer than it asked.
    int soundSlackMs = 5;
    // Test commands on standard input: synthetic SDL key, text and close
    // events, and pictures of the window read back from the renderer.
    bool testCommands = false;
};

// Opens the window and the sound, and resets the platform (the machine
// powered on). Without a display it says so and ends the program with
// status 1; without a sound device the speaker is silent.
void WindowHostStart(const WindowOptions& options);

// Lets the speaker play out what it was asked, then closes the sound and the
// window. For a program that does not end through the platform (tests).
void WindowHostStop();
