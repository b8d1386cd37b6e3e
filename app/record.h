// The application record file written from the form's answers.
#pragma once

// Writes <handle>.app; returns only when the file cannot be created.
void SaveApplication();
