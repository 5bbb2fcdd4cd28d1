/*
 * Accepts any item, null included, and changes neither it nor its display.
 */
#include "world/worldseam26.h"

#include "world/item.h"

void ItemShow(Item*, int) {}
