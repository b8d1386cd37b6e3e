// The machine as the platform's own services change it: the console, the
// video services and the keyboard buffer. No folder but platform/ includes
// this (tests/layers_test.cpp holds it); everyone else reads pc::TheMachine.
#pragma once

#include "platform/machine.h"

namespace pc {

Machine& MachineToChange();

inline Cell& CellToChange(int column, int row) { return MachineToChange().cells[row - 1][column - 1]; }

}  // namespace pc
