// The title menu and the writer of colour-coded texts.
#pragma once

#include "platform/text.h"

// The two item texts, with their colour codes.
extern const TextSpan JoinItemText;
extern const TextSpan BackItemText;

// Writes a text at the cursor; "|7", "|8" and "|F" set the foreground to 7, 8
// and 15, a "|" with any other character after it is dropped with it, and a
// "|" at the very end is dropped.
void WriteColourCoded(TextSpan text);
enum class MenuChoice { Join, Back };

// Waits for Enter on one of the two items; the item it chose.
MenuChoice TitleMenu();
