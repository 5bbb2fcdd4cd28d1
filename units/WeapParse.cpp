#include "units/WeapParse.h"

int DefWeaponParse(int32_t, char*) { return 0; }
void SortWeaponDefs() {}
