#include "units/CopParse.h"

int DefCopterParse(int32_t, char*) { return 0; }
int DefInsectParse(int32_t, char*) { return 0; }
void SortCopterDefs() {}
void SortInsectDefs() {}
