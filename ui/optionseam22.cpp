/*
 * Keeps one toggle in memory, 0 at start, stored as given.
 */
#include "ui/optionseam22.h"

namespace {
int gFastReload = 0;
}

int FastReloadOption() { return gFastReload; }
void SetFastReloadOption(int on) { gFastReload = on; }
