/*
 * Parsing stubs: each handler ignores its line and returns 0.
 */
#include "world/ObjParse.h"

int DefObjParse(int32_t, char*) { return 0; }
int DefLinkParse(int32_t, char*) { return 0; }
int DefExtraParse(int32_t, char*) { return 0; }
void SortObjectDefs() {}
void CountObjectLinks() {}
void FreeObjectDefs() {}
