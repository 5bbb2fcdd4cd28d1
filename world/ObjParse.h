#pragma once
// Object definitions, links and extras. (Seam: the world-model work builds
// the object tables.)
#include <cstdint>

// Keyword handlers of the object, link and extra keywords; accept every
// line for now.
int DefObjParse(int32_t id, char* line);
int DefLinkParse(int32_t id, char* line);
int DefExtraParse(int32_t id, char* line);
void SortObjectDefs();
void CountObjectLinks();
// Frees the object and link tables.
void FreeObjectDefs();
