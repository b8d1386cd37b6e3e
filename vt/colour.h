// The colour arithmetic of terminals: the xterm 256-colour palette and the
// sixteen PC text colours, and the nearest of either to a 24-bit colour. Used
// by the renderer (a terminal without 24-bit colour) and by the reading of a
// tmux pane's colours back into the PC's.
#pragma once

#include <cstdint>

// The sixteen text colours of the VGA's mode 3 at their power-on values, in
// 24-bit colour, in the PC's order.
extern const uint32_t kModeThreeColours[16];

// The nearest entry of the xterm 256-colour palette's cube and grey ramp
// (16-255) to a 24-bit colour; the first sixteen are left out because every
// terminal sets them differently.
int NearestXterm256(uint32_t rgb);
// The 24-bit colour of entry 16-255 of that palette.
uint32_t Xterm256Rgb(int index);
// The nearest of the sixteen PC text colours at their power-on values, for a
// terminal of sixteen colours (the bright eight only when `bright` is allowed).
int NearestAnsi16(uint32_t rgb, bool bright);
