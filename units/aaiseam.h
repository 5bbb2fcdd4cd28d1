#pragma once
// The unit and weapon definition tables. (Seam: the definition-table work
// replaces these.)

// Reads the definition files of the "aai" folder and the mission's own
// "Object.aai" through the definition parser.
void LoadAaiFiles();
// Frees the parsed definition tables (level teardown).
void FreeAaiTables();

#include <cstdint>
// One row of 20 values per weapon type, built from the weapon definitions.
constexpr int kWeaponTypeCount = 117;
extern int32_t WeaponInfo[kWeaponTypeCount][20];
