/*
 * Satisfies callers with an empty step that leaves the item untouched.
 */
#include "missions/objscriptseam17.h"

void UpdateObjectScript(Item*) {}
