// The title menu and the writer of colour-coded texts.
#pragma once

#include "platform/text.h"

extern const TextSpan JoinItemText;
extern const TextSpan BackItemText;

void WriteColourCoded(TextSpan text);
void TitleMenu();
