/*
 * Gives callers a dashboard reset that does nothing.
 */
#include "ui/uiseam26.h"

void DashReset() {}
