/*
 * Gives a walking speed of 0 without reading the element, so null works too.
 */
#include "world/worldseams.h"

int32_t AnimMoveSpeed(const DisplayElement*) { return 0; }
