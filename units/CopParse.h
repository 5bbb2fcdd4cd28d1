#pragma once
// Copter and insect definitions. (Seam: the units work builds the tables.)
#include <cstdint>

// Keyword handlers of the copter and insect keywords; accept every line for now.
int DefCopterParse(int32_t id, char* line);
int DefInsectParse(int32_t id, char* line);
void SortCopterDefs();
void SortInsectDefs();
