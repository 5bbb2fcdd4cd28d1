#include "shell/text.h"

bool LoadFonts() { return true; }
void FreeFonts() {}
