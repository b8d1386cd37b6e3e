// The application record file written from the form's answers.
#pragma once

// Writes <handle>.app in the current directory and shows the closing screen;
// returns only when the file cannot be created, after going back to the
// system.
void SaveApplication();

// 0, or the error code of a record that could not be created: the program's
// exit code on the way back to the system.
int RecordCreateError();

// The record's state as the program starts: no error.
void RecordRestart();
