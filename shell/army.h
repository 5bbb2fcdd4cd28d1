#pragma once
// Army colour tables and the small questions asked about armies. Armies are
// 0..3; 4 means no army. Army colours: 0 green, 1 tan, 2 blue, 3 grey.
#include <cstdint>

struct UidList;

// Entry i is the palette index that image pixel value i is drawn with.
typedef uint8_t ColorRemapTable[256];

// Per army colour: values 0..9 drawn in that colour's ramp.
extern ColorRemapTable ArmyRemap[4];
extern ColorRemapTable NeutralRemap;
extern ColorRemapTable GreyRampRemap;
// Per army colour and step k: the ramp with entries k and (k + 5) % 10 grey,
// and every other value drawn as k.
extern ColorRemapTable ArmyShadeRemap[4][10];
extern int32_t ArmyColor[4];
// Uids of every unit of each army; created at level load.
extern UidList* ArmyForces[4];

void InitArmyTables();
void BuildArmyColorTables();
void CreateArmyForces();
void FreeArmyForces();

int GetArmyAlliance(int a, int b);
void SetArmyAlliance(int a, int b, int value);
int GetArmyColor(int army);
void SetArmyColor(int army, int colour);
int FindArmyByColor(int colour);
int ArmyIsLocalNet(int army);
int ArmyIsLocal(int army);
int IsNetHost();
int ColorHasPlayer(int colour);
int ArmyIsHuman(int army);
int ArmyPlayerKind(int army);
int GetArmyTeamScore(int army);

// The multiplayer option flags (options1).
int GetMpFlags();
int GetMpAllowedItems();
int GetMpOption3();
int GetMpRespawnMs();
int GetMpItemRespawnMs();
