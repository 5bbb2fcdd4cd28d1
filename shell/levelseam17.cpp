/*
 * Defines the FlatMap flag and starts it cleared, meaning not flat.
 */
#include "shell/levelseam17.h"

int32_t FlatMap = 0;
