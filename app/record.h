// The application record file written from the form's answers.
#pragma once

// What became of the record.
enum class SaveOutcome {
    Saved,       // written whole and renamed into place
    NotCreated,  // the file could not be created: nothing was written
};

// Writes <handle>.app in the current directory. When the file cannot be
// created, the reason is told for the end and RecordCreateError() holds its
// code. A write that fails after that ends the program with the run-time
// error report, and does not return.
SaveOutcome SaveApplication();

// 0, or the error code of a record that could not be created: the program's
// exit code on the way back to the system.
int RecordCreateError();

// The record's state as the program starts: no error.
void RecordReset();
