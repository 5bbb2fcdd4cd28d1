/*
 * Defines the two shared pointer variables, both starting at 0 for none.
 */
#include "ui/pointerseam24.h"

int32_t PointerMode = 0;
uint32_t PointerItemUid = 0;
