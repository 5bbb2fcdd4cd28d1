#pragma once
// Unit services of the mission scripts. (Seam: the unit work replaces
// these; no unit is ever created here.)
#include <cstdint>
#include <vector>

struct Item;

int IsTrooper(const Item* item);
int UnitIsAutonomous(const Item* unit);
void UnitSetAutonomous(Item* unit, int flag);
void UnitSetAiMode(Item* unit, int mode);
uint32_t UnitStartPosition(const Item* unit);
uint8_t UnitStartFacing(const Item* unit);
int TrooperCellBlocked(Item* item, uint32_t cell, uint32_t otherCell);
Item* CreateTrooper(const char* name, int x, int y, int colour, int army, int flags, int ignored,
                    uint32_t parent, int freeCell, int facing, int trooperType, int grade,
                    int group, int altitude);
void TrooperSetZombie(Item* trooper);
void WeaponTypePreload(int weaponType);
void VehicleTypeLoad(int vehicleType);
Item* VehicleCreate(int type, const char* name, int x, int y, int colour, int army, int, int,
                    uint32_t parent, int, int altitude);

// Seam only: the vehicles asked of VehicleCreate, as type and army.
struct VehicleRequest {
  int type;
  int army;
  int x;
  int y;
};

std::vector<VehicleRequest>& UnitSeam26Vehicles();
