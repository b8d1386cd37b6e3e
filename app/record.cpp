// Not built yet: the application flow's own issue replaces this.
#include "app/record.h"

void SaveApplication() {}
