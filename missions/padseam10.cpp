/*
 * Reports that no pad changed, whatever item or flags it gets.
 */
#include "missions/padseam10.h"

int UpdatePadsForObject(Item*, int, int) { return 0; }
