// The demo's unit and weapon definitions (aai/Troop.aai, Weapon.aai,
// vehicle.aai, copter.aai, insect.aai) and game constants (Game.aai),
// written from the tables below.
// Values are our own, tuned so the island plays sensibly: rifles outrange
// pistols, rockets hurt vehicles, the big copter is slow and tough.
#include <cstdio>
#include <initializer_list>
#include <string>

#include "testkit/bytes.h"
#include "tools/mkdemo/demo.h"

namespace {

// ---------------------------------------------------------------------------
// Weapons: one line each. Columns in file order.
struct Weapon {
  // Rows are brace-initialised by position, so the order here, the table's columns, the append
  // order in WeaponFile and its header text must change together. A field added at the end but
  // left out of a row becomes zero without an error. CopterFile and InsectFile write some of these
  // keywords as weapon names, so renaming one here means changing those tables too.
  const char* keyword;
  // A smaller value fires faster: vulcan's 100 allows ten shots a second, sniper's 1800 little
  // more than one every two seconds.
  int reload;       // ms between shots
  // Zero in the rows that launch nothing across the map, such as zombiehands, mine and bomb.
  int speed;        // projectile speed
  // Only the lobbed rows set this, for example 120 for grenade and 200 for mortar; flat shots such
  // as rifle and bazooka leave it at 0.
  int climb;        // launch climb of lobbed shots
  int range;        // map pixels
  // Some direct-fire rows have a minimum as well: bazooka and stingerm use 48, largecannon 32.
  // Each positive value stays below the row's range, which leaves a band to fire in. The value -2
  // is a marker and not a distance; medkit, medpack and the two go stone rows use it.
  int minRange;     // lobbed weapons; -2: never fires faster
  // The unit depends on the row: 96 for stingerm is a turn rate, while 8000 for greenpaintbomb is
  // eight seconds of paint. A missile that does not home, such as airmissile, has 0.
  int turnRate;     // homing missiles, paint time (ms)
  int maxCarried;
  // Two meanings share this column, so a value can't be judged without its row: 900 for bomb is a
  // fall time of 0.9 seconds, while 4 for paratrooper and swarmmissile is a number of things.
  int count;        // fall time (ms) of dropped payloads, or a count by type
  // True for forwardgun alone.
  bool flag;
  // Weapons that hurt only through their explosion have 0 here and their strength in blast:
  // grenade is 0 and 30. Others have both, as bazooka does with 40 and 25.
  int damage;       // the heal amount for healing items
  int blast;        // damage of the explosion the weapon makes
  // These are factors around 1, not percentages. Num writes them with two decimals, so a finer
  // step such as 0.125 would not survive in the file.
  float vsTrooper, vsVehicle, vsBehind, vsAir;
  // False in every row at present; the column is still written, so that the two values after it
  // keep their place.
  bool flag2;
  // The two go together in the table: a row with weight 0 also has count 0, as trooperrifle does,
  // and a row with a weight has a count of at least 1.
  int powerupWeight, powerupCount;
};

// clang-format off
constexpr Weapon kWeapons[] = {
    // keyword          reload speed climb range min turn max count flag dmg blast trp  veh  back air flag2 pw pc
    // Nothing in hand.
    {"noweapon",            0,    0,   0,    0,  0,   0,  0,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 0, 0},
    // Troopers' guns.
    {"trooperrifle",      450,  600,   0,  180,  0,   0,  1,   1, false,  6,  0, 1.0f, 0.2f, 1.5f, 0.5f, false, 0, 0},
    {"rifle",             600,  700,   0,  200,  0,   0,  1,   1, false,  8,  0, 1.0f, 0.2f, 1.5f, 0.5f, false, 10, 2},
    {"autorifle",         200,  650,   0,  190,  0,   0,  1,   1, false,  5,  0, 1.0f, 0.3f, 1.3f, 0.6f, false, 8, 2},
    {"sniper",           1800,  900,   0,  320,  0,   0,  1,   1, false, 30,  0, 1.2f, 0.1f, 2.0f, 0.4f, false, 3, 1},
    {"guardtowerrifle",   500,  700,   0,  220,  0,   0,  1,   1, false,  8,  0, 1.0f, 0.2f, 1.5f, 0.5f, false, 0, 0},
    {"vulcan",            100,  750,   0,  210,  0,   0,  1,   2, false,  5,  0, 1.0f, 0.5f, 1.2f, 1.0f, false, 4, 1},
    {"flamer",            120,  250,   0,   90,  0,   0,  1,   0, false,  3,  0, 1.2f, 0.5f, 1.5f, 0.2f, false, 5, 1},
    {"bazooka",          2000,  400,   0,  220, 48,   0,  4,   0, false, 40, 25, 0.6f, 1.5f, 1.0f, 0.8f, false, 8, 2},
    {"stingerm",         2200,  500,   0,  260, 48,  96,  4,   0, false, 35, 20, 0.3f, 0.8f, 1.0f, 1.6f, false, 5, 2},
    {"grenade",          1500,  200, 120,  160, 40,   0,  5,   0, false,  0, 30, 1.0f, 0.6f, 1.0f, 0.3f, false, 10, 3},
    {"napalmgrenade",    1600,  200, 120,  160, 40,   0,  4,   0, false,  0, 25, 1.2f, 0.5f, 1.0f, 0.2f, false, 4, 2},
    {"mortar",           3000,  180, 200,  300, 96,   0,  6,   0, false,  0, 45, 1.0f, 1.0f, 1.0f, 0.2f, false, 5, 2},
    {"napalmmortar",     3200,  180, 200,  300, 96,   0,  5,   0, false,  0, 35, 1.2f, 0.8f, 1.0f, 0.2f, false, 3, 1},
    {"freezemortar",     3200,  180, 200,  300, 96,   0,  5,   0, false,  0, 10, 1.0f, 1.0f, 1.0f, 0.2f, false, 3, 1},
    {"longfreezemortar", 3600,  200, 240,  380, 128,  0,  4,   0, false,  0, 10, 1.0f, 1.0f, 1.0f, 0.2f, false, 2, 1},
    {"bossmortar",       2500,  200, 220,  360, 96,   0,  9,   0, false,  0, 60, 1.0f, 1.0f, 1.0f, 0.3f, false, 0, 0},
    {"m80",              1200,  160, 100,  140, 24,   0,  6,   0, false,  0, 15, 1.0f, 0.4f, 1.0f, 0.2f, false, 6, 3},
    {"sweeper",           800,    0,   0,   40,  0,   0,  1,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 4, 1},
    {"zombiehands",       700,    0,   0,   24,  0,   0,  1,   1, false, 10,  0, 1.0f, 0.2f, 1.5f, 0.0f, false, 0, 0},
    {"electricshock",     900,    0,   0,   32,  0,   0,  1,   1, false, 14,  0, 1.0f, 0.5f, 1.2f, 0.0f, false, 0, 0},
    {"baseball",          700,    0,   0,   24,  0,   0,  1,   1, false, 12,  0, 1.0f, 0.3f, 1.5f, 0.0f, false, 3, 1},
    {"flyswatter",        600,    0,   0,   28,  0,   0,  1,   1, false, 20,  0, 1.0f, 0.1f, 1.0f, 2.0f, false, 3, 1},
    {"spacebeamers",      300,  800,   0,  220,  0,   0,  1,   1, false,  9,  0, 1.0f, 0.6f, 1.2f, 0.8f, false, 0, 0},
    // Lasers and alien weapons.
    {"lightlaser",        250,  900,   0,  200,  0,   0,  1,   1, false,  6,  0, 1.0f, 0.5f, 1.2f, 0.8f, false, 4, 1},
    {"mediumlaser",       350,  900,   0,  230,  0,   0,  1,   1, false, 10,  0, 1.0f, 0.7f, 1.2f, 0.8f, false, 3, 1},
    {"heavylaser",        500,  900,   0,  260,  0,   0,  1,   1, false, 16,  0, 1.0f, 0.9f, 1.2f, 0.8f, false, 2, 1},
    {"lasergatling",      100,  900,   0,  220,  0,   0,  1,   2, false,  5,  0, 1.0f, 0.6f, 1.2f, 1.0f, false, 2, 1},
    {"superlaser",        700,  900,   0,  300,  0,   0,  1,   1, false, 30,  0, 1.0f, 1.2f, 1.2f, 1.0f, false, 0, 0},
    {"freezelaser",       600,  900,   0,  220,  0,   0,  1,   1, false,  2,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 2, 1},
    {"plasmacannon",     1500,  500,   0,  260, 32,   0,  1,   0, false, 30, 30, 0.8f, 1.2f, 1.0f, 0.6f, false, 0, 0},
    {"deathray",         2500, 1000,   0,  300,  0,   0,  1,   1, false, 80,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 0, 0},
    {"heatray",          1200, 1000,   0,  260,  0,   0,  1,   1, false, 25,  0, 1.0f, 0.8f, 1.0f, 0.6f, false, 0, 0},
    {"roachbite",         800,    0,   0,   20,  0,   0,  1,   1, false,  8,  0, 1.0f, 0.2f, 1.0f, 0.0f, false, 0, 0},
    {"spiderbite",        700,    0,   0,   24,  0,   0,  1,   1, false, 12,  0, 1.0f, 0.3f, 1.0f, 0.0f, false, 0, 0},
    {"wormspit",         1400,  250, 100,  180, 32,   0,  1,   0, false, 10, 10, 1.0f, 0.6f, 1.0f, 0.2f, false, 0, 0},
    {"flyspit",          1200,  300,   0,  150,  0,   0,  1,   0, false,  6,  0, 1.0f, 0.4f, 1.0f, 1.0f, false, 0, 0},
    // Vehicle guns.
    {"largecannon",      2500,  450,   0,  260, 32,   0,  1,   0, false, 45, 30, 0.8f, 1.4f, 1.0f, 0.5f, false, 0, 0},
    {"mediummg",          150,  650,   0,  200,  0,   0,  1,   1, false,  4,  0, 1.0f, 0.4f, 1.2f, 0.8f, false, 0, 0},
    {"heavymg",           120,  700,   0,  220,  0,   0,  1,   1, false,  6,  0, 1.0f, 0.6f, 1.2f, 1.0f, false, 0, 0},
    {"matches",           900,  300,   0,  160,  0,   0,  1,   0, false, 10,  0, 1.3f, 0.6f, 1.0f, 0.3f, false, 0, 0},
    // Mines, charges and things carried.
    {"mine",             1000,    0,   0,   16,  0,   0,  3,   0, false,  0, 60, 1.0f, 1.5f, 1.0f, 0.0f, false, 6, 2},
    {"hammermine",       1000,    0,   0,   16,  0,   0,  3,   0, false,  0, 70, 1.0f, 1.6f, 1.0f, 0.0f, false, 3, 1},
    {"explosive",        1000,    0,   0,   16,  0,   0,  2,   0, false,  0, 80, 1.0f, 1.5f, 1.0f, 0.0f, false, 4, 1},
    {"detonator",         500,    0,   0,    0,  0,   0,  1,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 0, 0},
    {"hottarget",        1000,    0,   0,    0,  0,   0,  1,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 2, 1},
    {"flag",                0,    0,   0,    0,  0,   0,  1,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 0, 0},
    {"greenflag",           0,    0,   0,    0,  0,   0,  1,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 0, 0},
    {"tanflag",             0,    0,   0,    0,  0,   0,  1,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 0, 0},
    {"blueflag",            0,    0,   0,    0,  0,   0,  1,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 0, 0},
    {"greyflag",            0,    0,   0,    0,  0,   0,  1,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 0, 0},
    {"medkit",           1000,    0,   0,    0, -2,   0,  3,   0, false, 50,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 8, 2},
    {"medpack",          1000,    0,   0,    0, -2,   0,  5,   0, false, 25,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 10, 3},
    {"note",                0,    0,   0,    0,  0,   0,  1,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 0, 0},
    {"flakjacket",          0,    0,   0,    0,  0,   0,  1,   0, false, 50,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 4, 1},
    {"vehiclearmor",        0,    0,   0,    0,  0,   0,  1,   0, false, 50,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 4, 1},
    {"vehicleammo",         0,    0,   0,    0,  0,   0,  1,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 4, 1},
    {"vehiclenitro",        0,    0,   0,    0,  0,   0,  1,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 3, 1},
    {"camouflage",          0,    0,   0,    0,  0,   0,  1,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 3, 1},
    {"disguisegreen",       0,    0,   0,    0,  0,   0,  1,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 2, 1},
    {"disguisetan",         0,    0,   0,    0,  0,   0,  1,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 2, 1},
    {"disguiseblue",        0,    0,   0,    0,  0,   0,  1,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 2, 1},
    {"disguisegrey",        0,    0,   0,    0,  0,   0,  1,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 2, 1},
    {"magnifying",          0,    0,   0,    0,  0,   0,  1,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 2, 1},
    {"aerosol",           400,  200,   0,   48,  0,   0,  1,   0, false,  4,  0, 0.5f, 0.1f, 1.0f, 1.0f, false, 3, 1},
    {"wrench",           1000,    0,   0,   24,  0,   0,  1,   0, false, 25,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 3, 1},
    {"glue",             1000,  200, 100,  140, 24,   0,  3,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 3, 1},
    {"adrenaline",          0,    0,   0,    0,  0,   0,  1,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 3, 1},
    {"raid",              400,  200,   0,   48,  0,   0,  1,   0, false,  8,  0, 0.2f, 0.1f, 1.0f, 2.0f, false, 2, 1},
    {"forcefield",          0,    0,   0,    0,  0,   0,  1,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 1, 1},
    {"gustfall",            0,    0,   0,    0,  0,   0,  1,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 0, 0},
    {"blackgostone",        0,  300,   0,  400, -2,   0, 99,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 0, 0},
    {"whitegostone",        0,  300,   0,  400, -2,   0, 99,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 0, 0},
    {"wextra03",            0,    0,   0,    0,  0,   0,  1,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 0, 0},
    // Support called in from the map.
    {"airstrike",       30000,    0,   0,    0,  0,   0,  1,1500, false,  0, 70, 1.0f, 1.2f, 1.0f, 0.0f, false, 2, 1},
    {"napalmairstrike", 30000,    0,   0,    0,  0,   0,  1,1500, false,  0, 60, 1.3f, 1.0f, 1.0f, 0.0f, false, 1, 1},
    {"paratrooper",     30000,    0,   0,    0,  0,   0,  1,   4, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 2, 1},
    {"recon",           20000,    0,   0,    0,  0,   0,  1,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 2, 1},
    // The copters' guns and stores.
    {"forwardgun",        120,  800,   0,  240,  0,   0,  1,   1, true,   5,  0, 1.0f, 0.5f, 1.2f, 1.0f, false, 0, 0},
    {"sidegun",           150,  800,   0,  220,  0,   0,  1,   1, false,  4,  0, 1.0f, 0.4f, 1.2f, 1.0f, false, 3, 1},
    {"sidegunright",      150,  800,   0,  220,  0,   0,  1,   1, false,  4,  0, 1.0f, 0.4f, 1.2f, 1.0f, false, 0, 0},
    {"weaponupgrade1",    110,  850,   0,  250,  0,   0,  1,   2, false,  5,  0, 1.0f, 0.5f, 1.2f, 1.0f, false, 3, 1},
    {"weaponupgrade2",    100,  850,   0,  260,  0,   0,  1,   2, false,  6,  0, 1.0f, 0.6f, 1.2f, 1.0f, false, 2, 1},
    {"weaponupgrade3",     90,  900,   0,  270,  0,   0,  1,   2, false,  7,  0, 1.0f, 0.7f, 1.2f, 1.0f, false, 1, 1},
    {"airmissile",       1500,  500,   0,  320,  0,   0,  8,   0, false, 30, 20, 0.8f, 1.3f, 1.0f, 1.2f, false, 8, 4},
    {"swarmmissile",     2500,  450,   0,  300,  0, 160,  6,   4, false, 15, 10, 0.8f, 1.0f, 1.0f, 1.2f, false, 4, 2},
    {"mirvmissile",      3000,  450,   0,  320,  0,   0,  4,   0, false, 20, 20, 0.8f, 1.2f, 1.0f, 1.0f, false, 3, 2},
    {"radarmissile",     2500,  500,   0,  400,  0, 192,  4,   0, false, 35, 20, 0.5f, 1.4f, 1.0f, 1.2f, false, 3, 2},
    {"airblastmissile",  3000,  450,   0,  320,  0,   0,  3,   0, false, 20, 35, 0.5f, 0.8f, 1.0f, 1.5f, false, 2, 1},
    {"groundmissile",    2000,  500,   0,  300,  0, 128,  6,   0, false, 35, 25, 0.8f, 1.4f, 1.0f, 0.5f, false, 4, 2},
    {"submissile",       2500,  350,   0,  300,  0, 128,  4,   0, false, 40, 25, 0.5f, 1.5f, 1.0f, 0.3f, false, 0, 0},
    {"torpedo",          2500,  300,   0,  320,  0,  96,  4,   0, false, 45, 30, 0.3f, 1.6f, 1.0f, 0.0f, false, 3, 2},
    {"bomb",             1500,    0,   0,    0,  0,   0,  6, 900, false,  0, 50, 1.0f, 1.3f, 1.0f, 0.2f, false, 6, 3},
    {"clusterbomb",      2500,    0,   0,    0,  0,   0,  4, 900, false,  0, 30, 1.2f, 1.0f, 1.0f, 0.2f, false, 3, 2},
    {"napalmbomb",       2500,    0,   0,    0,  0,   0,  4, 900, false,  0, 40, 1.3f, 1.0f, 1.0f, 0.2f, false, 3, 2},
    {"depthcharge",      2000,    0,   0,    0,  0,   0,  4,1200, false,  0, 45, 0.5f, 1.5f, 1.0f, 0.0f, false, 3, 2},
    {"plasticexplosive", 2000,    0,   0,    0,  0,   0,  3, 900, false,  0, 60, 1.0f, 1.4f, 1.0f, 0.2f, false, 2, 1},
    {"greenpaintbomb",   2000,    0,   0,    0,  0,8000,  3, 900, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 2, 1},
    {"gumwad",           1500,    0,   0,    0,  0,   0,  4, 900, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 2, 1},
    {"thrownfirecracker",1200,    0,   0,    0,  0,   0,  6, 900, false,  0, 15, 1.0f, 0.4f, 1.0f, 0.2f, false, 4, 3},
    {"food",             2000,    0,   0,    0,  0,   0,  3,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 2, 1},
    {"insecticide",       300,  200,   0,   64,  0,   0,  1,   0, false,  4,  0, 0.2f, 0.1f, 1.0f, 2.0f, false, 3, 1},
    {"smokecloud",       3000,    0,   0,    0,  0,   0,  3,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 2, 1},
    {"ecmchaff",         4000,    0,   0,    0,  0,   0,  3,5000, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 3, 2},
    {"ecm2",             4000,    0,   0,    0,  0,   0,  3,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 2, 1},
    {"sonarbuoy",        3000,    0,   0,    0,  0,   0,  3,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 2, 1},
    {"sonarbuoy2",       3000,    0,   0,    0,  0,   0,  3,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 1, 1},
    {"beacon",           1000,    0,   0,    0,  0,   0,  3,   0, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 0, 0},
    {"airmine",          2000,    0,   0,    0,  0,   0,  4,   0, false,  0, 40, 0.5f, 0.8f, 1.0f, 1.5f, false, 2, 1},
    {"wingmen",         60000,    0,   0,    0,  0,   0,  1,   2, false,  0,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 1, 1},
    {"whisperblades",   20000,    0,   0,    0,  0,   0,  1,   0, false, 20,  0, 1.0f, 0.5f, 1.0f, 1.0f, false, 1, 1},
    {"fleabash",          800,    0,   0,   32,  0,   0,  1,   0, false, 15,  0, 1.0f, 0.5f, 1.0f, 2.0f, false, 2, 1},
    // Armour pick-ups of the copters (damage: the repair amount).
    {"fullarmor",           0,    0,   0,    0,  0,   0,  1,   0, false,100,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 2, 1},
    {"partialarmor",        0,    0,   0,    0,  0,   0,  1,   0, false, 40,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 6, 2},
    {"armorboost",          0,    0,   0,    0,  0,   0,  1,   0, false, 25,  0, 1.0f, 1.0f, 1.0f, 1.0f, false, 3, 1},
};
// clang-format on

// " v1 v2 ..." after a keyword.
void AppendInts(std::string& out, std::initializer_list<int> values) {
  // Each value brings its own leading space, so a call can follow a keyword or another column
  // directly and leaves no trailing blank: {3, -60} appends " 3 -60". An empty list appends
  // nothing. The braces at the call also refuse a float field, since that would be a narrowing
  // conversion.
  for (int v : values) {
    out += ' ';  // appended apart: GCC 12 at -O3 warns (wrongly) about " " + s
    out += std::to_string(v);
  }
}

// The leading space matches AppendInts, so callers add no separator before it. Both results are
// string literals and stay valid for the whole run.
const char* Bool(bool b) { return b ? " true" : " false"; }

// Unlike Bool and AppendInts, this returns the number without a leading space, and the caller has
// to put one in front. The decimals are fixed at two: 0.5f becomes "0.50" and 2.0f becomes "2.00".
std::string Num(float f) {
  // The table's factors take four characters and the terminator, far below 32. A huge float would
  // be cut short by snprintf and not overrun the array.
  char buf[32];
  // A variadic call passes a float as double in any case; the cast only spells that out. The
  // decimal sign follows the C locale, so a setlocale call with a comma locale would change the
  // files' text.
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(f));
  // The characters are copied into the returned string here, before the local array goes away.
  return buf;
}

// Builds the whole file in memory, one line per row in table order. The bazooka row becomes
// "bazooka 2000 400 0 220 48 0 4 0 false 40 25 0.60 1.50 1.00 0.80 false 8 2". The values carry no
// names, so only their position tells them apart.
std::string WeaponFile() {
  // The two literals join into one string, and each needs its own newline and '#', or the second
  // heading line would read as a weapon row. The headings are plain text that nothing checks
  // against the fields.
  std::string out = "# Weapons: reload speed climb range minrange turn max count flag damage blast\n"
                    "#          vs-trooper vs-vehicle from-behind vs-air flag2 powerup-weight powerup-count\n";
  for (const Weapon& w : kWeapons) {
    out += w.keyword;
    // The eight integer columns ahead of the first flag. They are split from the later ones
    // because the flag is written as a word and the factors as decimals, which AppendInts can't
    // do.
    AppendInts(out, {w.reload, w.speed, w.climb, w.range, w.minRange, w.turnRate, w.maxCarried, w.count});
    out += Bool(w.flag);
    AppendInts(out, {w.damage, w.blast});
    // The list fixes the column order of the factors: trooper, vehicle, from behind, air. Swapping
    // two of them would still compile and would quietly exchange their values in the file.
    for (float f : {w.vsTrooper, w.vsVehicle, w.vsBehind, w.vsAir}) {
      // Num gives no separator of its own; without this space the factors would run into the blast
      // value and into each other.
      out += ' ';
      out += Num(f);
    }
    out += Bool(w.flag2);
    AppendInts(out, {w.powerupWeight, w.powerupCount});
    // The newline also follows the last row, so the file ends with a complete line.
    out += "\n";
  }
  return out;
}

// ---------------------------------------------------------------------------
// Troopers: a base row per type at medium difficulty and grade 1; the
// other difficulties and grades scale it (below).
struct Trooper {
  // One row here becomes twelve lines in the file, one for each pair of difficulty and grade, all
  // starting with this keyword.
  const char* keyword;
  // Health, both ranges, reloadPercent and animSpeed are scaled or shifted by TroopFile;
  // facingTolerance and poseChance go out unchanged. In each row outsideRange is no greater than
  // range, and since both get the same addition, that still holds in every line written.
  int health, facingTolerance, range, outsideRange, reloadPercent, poseChance, animSpeed;
};

// clang-format off
constexpr Trooper kTroopers[] = {
    // keyword          health facing range outside reload% pose anim%
    {"rifleman",          40,   32,  200,  140,  100,   64, 100},
    {"bazookaman",        45,   24,  220,  150,  110,   48, 95},
    {"grenadier",         45,   32,  170,  120,  110,   64, 100},
    {"flamerman",         50,   40,  100,   80,  100,   40, 100},
    {"mortarman",         40,   20,  300,  200,  120,   32, 90},
    {"sweeperman",        40,   48,  120,   80,  100,   64, 100},
    {"m80man",            35,   48,  150,  100,  100,   96, 110},
    {"zombie",            80,   64,   40,   40,  100,    0, 70},
    {"scientist",         25,   64,   60,   40,  150,  128, 100},
    {"spacewomanp",       60,   40,  220,  160,   90,   80, 110},
    {"spacewomanm",       60,   40,  220,  160,   90,   80, 110},
    {"spacemang",         60,   40,  220,  160,   90,   80, 105},
    {"spacemanm",         60,   40,  220,  160,   90,   80, 105},
    {"alienworm",        120,   64,  180,  180,  120,    0, 80},
    {"alienspider",       70,   64,   40,   40,  100,    0, 130},
    {"ant",               30,   64,   30,   30,  100,    0, 140},
    {"humanoid",          70,   40,  220,  160,  100,   64, 100},
    {"fieldcommander",    90,   40,  230,  170,   90,   96, 100},
    {"alienboss",        400,   64,  320,  320,  100,    0, 90},
    {"eyeball",          150,   64,  260,  260,  110,    0, 80},
    {"robot",            200,   24,  240,  160,  100,    0, 85},
    {"stingerguy",        45,   24,  260,  180,  110,   48, 95},
    {"extra1",            40,   32,  200,  140,  100,   64, 100},
    {"extra2",            40,   32,  200,  140,  100,   64, 100},
    {"extra3",            40,   32,  200,  140,  100,   64, 100},
    {"brask",            150,   48,  240,  200,   80,  128, 110},  // the hero
};
// clang-format on

// Per difficulty letter: health and reload in percent of the base, range
// added. P is the player's own side.
struct Difficulty {
  // Written to the file exactly as it stands here, in lower case.
  char letter;
  // The percentages work in opposite senses: more health makes a trooper tougher, while a higher
  // reload percentage makes it slower to fire, so 'e' has 80 and 130. The smallest base range is
  // the ant's 30, which 'e' at grade 1 lowers to 10; a rangeAdd of -30 or less would leave it with
  // none.
  int healthPercent, reloadPercent, rangeAdd;
};
// The order of the entries is the order of the lines under each trooper. The 'm' entry changes
// nothing, so at grade 1 it gives back the base row, and editing it would shift what all the base
// values mean.
constexpr Difficulty kDifficulties[] = {{'e', 80, 130, -20}, {'m', 100, 100, 0}, {'h', 115, 90, 10},
                                        {'p', 125, 80, 10}};
// Per grade 1..3: health percent, range added, animation speed added.
constexpr int kGradeHealth[3] = {100, 115, 130};
// Added on top of the difficulty's rangeAdd: 'e' at grade 3 gives -20 + 20 = 0, the base range
// again. Index 0 is grade 1.
constexpr int kGradeRange[3] = {0, 10, 20};
// Animation speed depends on the grade alone, not on the difficulty. The three grade arrays are
// indexed together by the loop in TroopFile, so a fourth grade needs an entry in each of them and
// a new loop limit.
constexpr int kGradeSpeed[3] = {0, 5, 10};

// Expands each base row through the difficulties and then the grades, with the grade changing
// fastest. Nothing is carried from one line to the next: each is worked out from the base row
// afresh.
std::string TroopFile() {
  std::string out = "# Troopers: difficulty grade health facing range outside reload% pose anim%\n";
  for (const Trooper& t : kTroopers) {
    for (const Difficulty& d : kDifficulties) {
      for (int g = 0; g < 3; ++g) {
        // The integer arithmetic runs left to right and drops the fraction twice, once after the
        // difficulty and once after the grade. A bazookaman at 'h', grade 2 has 45 * 115 / 100 =
        // 51, then 51 * 115 / 100 = 58; a single rounding at the end would give 59. Regrouping the
        // terms would therefore change the file.
        const int health = t.health * d.healthPercent / 100 * kGradeHealth[g] / 100;
        // One sum serves both ranges, which keeps the distance between them as in the base row. It
        // can be negative: 'e' at grade 1 gives -20.
        const int add = d.rangeAdd + kGradeRange[g];
        // The std::string is needed because two plain character pointers can't be added. The
        // letter is appended as a char; passed through AppendInts, 'e' would come out as its
        // character code.
        out += std::string(t.keyword) + " " + d.letter;
        // g counts from 0 but the file's grades from 1. A rifleman at 'h', grade 2 gives "rifleman
        // h 2 52 32 220 160 90 64 105": 180 and 140 each gain 20, the reload is 100 * 90 / 100 and
        // the animation 100 + 5. The reload percentage is truncated like the health.
        AppendInts(out, {g + 1, health, t.facingTolerance, t.range + add, t.outsideRange + add,
                         t.reloadPercent * d.reloadPercent / 100, t.poseChance, t.animSpeed + kGradeSpeed[g]});
        out += "\n";
      }
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Vehicles.
struct Vehicle {
  // Vehicle, Trooper and Copter are also names of the game's own unit types. These are separate
  // types, kept local by the unnamed namespace; including a header with a global type of the same
  // name here would make the plain name ambiguous.
  const char* keyword;
  // reverseLimit is a signed speed, so it is zero or negative: the jeep runs from -60 to 160. The
  // gun and radar positions have zero for the three driving values but keep a turnDelay, where a
  // larger number means slower turning: 60 ms for the jeep, 140 for the destroyer.
  int passengers, topSpeed, reverseLimit, acceleration, turnDelay, health, crushDamage, armour;
};

// clang-format off
constexpr Vehicle kVehicles[] = {
    // keyword     seats speed reverse accel turn-ms health crush armour
    {"jeep",          3,  160,  -60,   120,   60,    120,   20,   2},
    {"tank",          0,   80,  -40,    50,  120,    400,   60,  10},
    {"half_track",    6,  110,  -50,    80,   90,    220,   40,   5},
    {"convoy",        8,  100,  -40,    60,  100,    180,   40,   3},
    {"roachcoach",    2,   90,  -40,    60,  100,    160,   30,   3},
    {"boat",          4,  140,  -50,    90,   80,    150,    0,   3},
    {"lighthover",    2,  180,  -80,   150,   50,    120,   10,   2},
    {"heavyhover",    4,  130,  -60,   100,   80,    260,   20,   6},
    {"submarine",     0,   90,  -40,    50,  120,    300,    0,   8},
    {"destroyer",     0,   80,  -30,    40,  140,    500,    0,  12},
    {"ackackbase",    0,    0,    0,     0,  100,    250,    0,   8},
    {"ackackgunsm",   0,    0,    0,     0,   80,    150,    0,   5},
    {"ackackgunlg",   0,    0,    0,     0,  100,    220,    0,   8},
    {"arbalest",      0,    0,    0,     0,  120,    200,    0,   6},
    {"destgun",       0,    0,    0,     0,  100,    300,    0,  10},
    {"destradar",     0,    0,    0,     0,  100,    200,    0,   6},
    {"destrockets",   0,    0,    0,     0,  120,    260,    0,   8},
};
// clang-format on

std::string VehicleFile() {
  // The heading leaves out the keyword, which comes first on each line, so its first name,
  // passengers, belongs to the second word.
  std::string out = "# Vehicles: passengers top-speed reverse-limit acceleration turn-delay health crush armour\n";
  for (const Vehicle& v : kVehicles) {
    out += v.keyword;
    // The minus sign of reverseLimit passes through as it is: the jeep's line is "jeep 3 160 -60
    // 120 60 120 20 2".
    AppendInts(out, {v.passengers, v.topSpeed, v.reverseLimit, v.acceleration, v.turnDelay, v.health,
                     v.crushDamage, v.armour});
    out += "\n";
  }
  return out;
}

// ---------------------------------------------------------------------------
// Copters: the scout is quick and light, the big one slow with many slots.
struct Copter {
  // Starts the copter's line and is kept apart from the body name, even though the two are equal
  // in every current row.
  const char* keyword;
  int slots, coastTurn, maxSpeed, brake, climb, accel, turn, thrustTurn, health, ramDamage;
  // A keyword from kWeapons. Nothing here checks it, so a misspelt name compiles and goes into the
  // file as typed.
  const char* weapon;
  const char* body;
  // Stated in full because it doesn't always follow from the keyword: bigbertha has berthagun. All
  // three names are written bare between spaces, so none may contain a blank, be empty or be null,
  // or the later columns would shift or the append would fail.
  const char* gun;
  bool keepAboveFlightHeights;
  // Both are written after the flag. In each row clearance is the smaller of the two, 40 and 48
  // for the scout.
  int clearance, height;
};

// The copters fly at their clearance over the ground: the demo maps' flight
// height layers are no flight altitudes (2 over open ground), and a copter
// that kept to them would skim the grass among the troopers.
// clang-format off
constexpr Copter kCopters[] = {
    // keyword    slots coast speed brake climb accel turn thrust health ram  weapon        body         gun
    {"scout",        6,  160,  340,  180,   60,  260, 320, 240,   300,  20, "forwardgun", "scout",     "scoutgun",    false, 40, 48},
    {"utility",     10,  120,  280,  150,   50,  200, 256, 200,   450,  30, "forwardgun", "utility",   "utilitygun",  false, 40, 56},
    {"attack",       8,  140,  300,  170,   55,  230, 288, 220,   550,  35, "weaponupgrade1", "attack", "attackgun",  false, 40, 52},
    {"bigbertha",   16,   80,  200,  110,   35,  130, 192, 150,   900,  60, "sidegun",    "bigbertha", "berthagun",   false, 48, 64},
};
// clang-format on

std::string CopterFile() {
  std::string out = "# Copters: slots coast-turn speed brake climb accel turn thrust-turn health ram\n"
                    "#          weapon body gun keep-above-flight-heights clearance height\n";
  // The scout comes out as "scout 6 160 340 180 60 260 320 240 300 20 forwardgun scout scoutgun
  // false 40 48": ten numbers, three names, the flag, then two numbers.
  for (const Copter& c : kCopters) {
    out += c.keyword;
    AppendInts(out, {c.slots, c.coastTurn, c.maxSpeed, c.brake, c.climb, c.accel, c.turn, c.thrustTurn, c.health,
                     c.ramDamage});
    // Starting from a std::string makes each + a string append; " " + c.weapon alone would try to
    // add two pointers. No space is added after the gun, because Bool brings its own.
    out += std::string(" ") + c.weapon + " " + c.body + " " + c.gun + Bool(c.keepAboveFlightHeights);
    AppendInts(out, {c.clearance, c.height});
    out += "\n";
  }
  return out;
}

// ---------------------------------------------------------------------------
// Insects: walkers are slow, fliers quick and fragile. The roach's and the
// flea's shells (armour 1) turn the troopers' rifle bullets on the ground,
// so a squad cannot clear a grove alone; the helicopter's nose gun gets
// through, and a person clicking at an insect brings it down in a few
// seconds (the roach in 20 hits, the flea in 16 on the ground or 4 in the
// air, the fly in 4). The fly keeps its distance from the helicopter, so it
// flies no faster than a person can follow it with the pointer.
struct Insect {
  const char* keyword;
  // The walkers have climb 0. The flea has 60 although its clearance is 0 and its flag false, so
  // climb alone does not mark a steady flier. wanderInterval is in milliseconds, 1500 for the
  // roach.
  int maxSpeed, brake, climb, accel, turn, health, ramDamage, armour, wanderInterval, wanderTurn;
  // A kWeapons keyword, shared freely between rows: roach, mutantroach, mosquito and mutantflea
  // all use roachbite, so tuning that weapon changes all four.
  const char* weapon;
  // Often a shortened form of the keyword, such as mroach for mutantroach, so it can't be derived
  // and has its own column.
  const char* ani;
  // Set for the fly, the mosquito and the wasp, the same rows that have a clearance above 0. A new
  // flier needs both values.
  bool keepAboveFlightHeights;
  int clearance;
};

// clang-format off
constexpr Insect kInsects[] = {
    // keyword        speed brake climb accel turn health ram armour wander-ms wander-turn weapon   ani
    {"roach",            60,  80,   0,   80, 200,   20,  5,   1,  1500,  48, "roachbite",  "roach",      false,  0},
    {"mutantroach",      70,  90,   0,   90, 200,   80, 10,   3,  1200,  48, "roachbite",  "mroach",     false,  0},
    {"slug",             20,  40,   0,   20, 100,  120,  5,   4,  3000,  32, "wormspit",   "slug",       false,  0},
    {"mutantfly",        80, 120,  40,   80, 320,   20,  5,   0,   800,  64, "flyspit",    "mfly",       true,  48},
    {"mosquito",        180, 140,  50,  180, 360,   10,  3,   0,   600,  80, "roachbite",  "mosquito",   true,  40},
    {"mutantwasp",      170, 130,  45,  170, 340,   40,  8,   1,   700,  64, "flyspit",    "mwasp",      true,  48},
    {"mutantflea",       90, 100,  60,  600, 200,   16,  4,   1,  1000,  64, "roachbite",  "mflea",      false, 0},
    {"mutantfireant",    70,  90,   0,   90, 220,   35,  6,   2,  1300,  48, "spiderbite", "mfireant",   false, 0},
};
// clang-format on

std::string InsectFile() {
  std::string out = "# Insects: speed brake climb accel turn health ram armour wander-ms wander-turn\n"
                    "#          weapon ani keep-above-flight-heights clearance\n";
  // The mutantfly comes out as "mutantfly 80 120 40 80 320 20 5 0 800 64 flyspit mfly true 48".
  for (const Insect& i : kInsects) {
    out += i.keyword;
    AppendInts(out, {i.maxSpeed, i.brake, i.climb, i.accel, i.turn, i.health, i.ramDamage, i.armour,
                     i.wanderInterval, i.wanderTurn});
    out += std::string(" ") + i.weapon + " " + i.ani + Bool(i.keepAboveFlightHeights);
    // A list of one value, used for the leading space that AppendInts adds.
    AppendInts(out, {i.clearance});
    out += "\n";
  }
  return out;
}

// The game constants: the island's heights as the map gives them, for
// ground units and flyers alike.
const char kGameConstants[] =
    "# Game constants: the map's heights are used as they stand.\n"
    "elevation_factor 1\n"
    "flightheight_factor 1\n";

}  // namespace

// Builds and writes the six files one after another and returns true only if every write reported
// success. The && chain stops at the first failure: later files are neither built nor written,
// while those already written stay, so a false result can leave a mixed set behind.
bool WriteDemoDefinitions(const std::string& root) {
  // The slash is added here, so root is given without one. An empty root would give "/aai/", a
  // folder at the top of the file system.
  const std::string dir = root + "/aai/";
  // The capitals differ between the names, Troop.aai but vehicle.aai. On a case-sensitive file
  // system they are part of the name, so evening them out would produce different files.
  return testkit::WriteFileText(dir + "Troop.aai", TroopFile()) &&
         testkit::WriteFileText(dir + "Game.aai", kGameConstants) &&
         testkit::WriteFileText(dir + "Weapon.aai", WeaponFile()) &&
         testkit::WriteFileText(dir + "vehicle.aai", VehicleFile()) &&
         testkit::WriteFileText(dir + "copter.aai", CopterFile()) &&
         testkit::WriteFileText(dir + "insect.aai", InsectFile());
}
