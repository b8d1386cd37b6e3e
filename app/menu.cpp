// Not built yet: the application flow's own issue replaces this.
#include "app/menu.h"

#include "app/keywait.h"

const TextSpan JoinItemText = "";
const TextSpan BackItemText = "";

void WriteColourCoded(TextSpan) {}
void TitleMenu() { WaitKey(); }
