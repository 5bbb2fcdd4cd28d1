/*
 * Leaves the list and the link state as callers set them.
 */
#include "boardgame/go/golinkseam.h"

void LinksEvaluateAll(uint16_t*) {}
