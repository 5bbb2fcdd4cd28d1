// The island mission's script: the player's helicopter stands by the road
// and is told the goal, an enemy convoy drives east along the road to the
// beach (well clear of the parked helicopter and the green squad, whose fire
// at it would stray into the helicopter) and a boat patrols the coast, a
// jeep waits for the player, the tan squads patrol the north,
// reinforcements land after a while, out of reach of the radar towers and
// holding their ground, so the towers are left to the player (the view
// goes to them and comes back, their troopers follow the tank, the smoke
// shimmers with heat), a squad can
// take the outpost by the rocks (the tan patrols then give up the fight),
// the radars report the player, each radar tower reports its fall and the
// mission is won when both are down.
#include <fstream>
#include <string>
#include <vector>

#include "testkit/bitmaps.h"
#include "testkit/bytes.h"
#include "tools/mkdemo/demo.h"

namespace {

const char kScript[] =
    "// Island: destroy the two radar towers.\n"
    "LIST radars { radar1 radar2 }\n"
    "\n"
    "IF startup1 THEN createcopter scout \"captain\" ( 600 , 360 ) green,\n"
    "  showmessage \"Destroy the two radar towers on the island.\",\n"
    "  setmissioninfo \"island\",\n"
    "  triggerdelay 30000 reinforce,\n"
    "  createvehicle \"escort\" jeep ( 820 , 392 ) tan,\n"
    "  createvehicle \"truck1\" convoy ( 756 , 392 ) tan,\n"
    "  createvehicle \"truck2\" convoy ( 692 , 392 ) tan,\n"
    "  order escort goto ( 870 , 392 ) inmode ignore,\n"
    "  order truck1 goto ( 806 , 392 ) inmode ignore,\n"
    "  order truck2 goto ( 742 , 392 ) inmode ignore,\n"
    "  createvehicle \"patrolboat\" boat ( 160 , 696 ) tan,\n"
    "  triggerdelay 100 boateast,\n"
    "  createvehicle \"ride\" jeep ( 456 , 424 ) green,\n"
    "  triggerdelay 3000 patrolout\n"
    "\n"
    "// The captain briefs the pilot over the radio, and the radar marks\n"
    "// the two towers.\n"
    "IF startup1 THEN playtalkinghead 0, playtalkinghead 1,\n"
    "  addmissionobjective radar1, addmissionobjective radar2\n"
    "IF allof killed radar1 killed radar2 THEN playtalkinghead 2\n"
    "\n"
    "// The tan squads patrol the north of the island, out and back, each\n"
    "// trooper keeping its place in the squad.\n"
    "IF patrolout THEN order tansquad1 goto ( 590 , 155 ), order tansquad1b goto ( 620 , 145 ),\n"
    "  order tansquad1c goto ( 680 , 155 ), order tansquad1d goto ( 705 , 170 ),\n"
    "  order tansquad2 goto ( 780 , 180 ), order tansquad2b goto ( 800 , 200 ),\n"
    "  order tansquad2c goto ( 790 , 160 ), triggerdelay 20000 patrolback\n"
    "IF patrolback THEN order tansquad1 goto ( 470 , 170 ), order tansquad1b goto ( 500 , 160 ),\n"
    "  order tansquad1c goto ( 560 , 170 ), order tansquad1d goto ( 585 , 185 ),\n"
    "  order tansquad2 goto ( 820 , 250 ), order tansquad2b goto ( 840 , 270 ),\n"
    "  order tansquad2c goto ( 830 , 230 ), triggerdelay 20000 patrolout\n"
    "\n"
    "// The boat patrols the south coast, east then west.\n"
    "IF boateast THEN order patrolboat goto ( 880 , 696 ), triggerdelay 25000 boatwest\n"
    "IF boatwest THEN order patrolboat goto ( 160 , 696 ), triggerdelay 25000 boateast\n"
    "\n"
    "// The ground round the rocky outcrop is the outpost (pad 10 of the\n"
    "// map): the first green trooper there takes it.\n"
    "PAD outpost 10 green trooper > 0\n"
    "IF padon outpost THEN showmessage \"Your squad has reached the outpost by the rocks.\"\n"
    "// With the outpost lost the tan patrols stop fighting; green's own\n"
    "// troops still hold them as enemies.\n"
    "IF count 1 of padon outpost THEN showmessage \"The tan patrols in the north have surrendered.\",\n"
    "  ally tan green, setaimode tansquad1 defend, setaimode tansquad2 defend\n"
    "\n"
    "// The radar towers (object 42 1) warm up, then report the player;\n"
    "// the first report is the one heard.\n"
    "OBJECT 42 1 STATE warmup FRAME 0 0 triggerdelay 15000 radarup\n"
    "IF count 1 of radarup THEN showmessage \"The tan radars have picked us up.\",\n"
    "  playmusic \"alert.wav\" 1\n"
    "\n"
    "// Smoke marks the landing place and the air above it shimmers; two\n"
    "// troopers and a tank come in, the troopers keep by the tank, and the\n"
    "// view looks at them for four seconds before it returns.\n"
    "IF reinforce THEN showmessage \"Reinforcements are landing south of the road.\",\n"
    "  makesmoke ( 240 , 546 ) 12000,\n"
    "  startheatwave \"bitmaps/heat.bmp\" ( 240 , 538 ),\n"
    "  createunit \"relief1\" rifleman ( 256 , 546 ) green,\n"
    "  createunit \"relief2\" bazookaman ( 272 , 546 ) green bazooka,\n"
    "  createvehicle \"relief\" tank ( 224 , 530 ) green,\n"
    "  setaimode relief defend,\n"
    "  order relief1 follow relief inmode defend,\n"
    "  order relief2 follow relief inmode defend,\n"
    "  setcamerafocus relief,\n"
    "  triggerdelay 4000 lookback,\n"
    "  triggerdelay 12000 smokegone\n"
    "IF lookback THEN restorecamerafocus\n"
    "IF smokegone THEN stopheatwave\n"
    "\n"
    "// A tower brought down leaves a wreck that still reports the player:\n"
    "// he is told to finish it.\n"
    "IF dmglvlchanged radars THEN\n"
    "  showmessage \"A radar tower is wrecked, but its wreck still reports us: finish it off.\"\n"
    "IF killed radars THEN createexplosion me 131 0 none, makesmoke me 20000\n"
    "IF killed radars THEN sequential\n"
    "  showmessage \"One radar tower is down.\",\n"
    "  showmessage \"The second radar tower is down.\"\n"
    "\n"
    "// Without the helicopter the towers cannot be reached: the mission is lost.\n"
    "// The game stands still while the box is open, so the end waits until\n"
    "// the player has read why and pressed OK.\n"
    "IF killed captain THEN showmessage \"Your helicopter is down: mission failed.\",\n"
    "  showfailure \"Your helicopter was shot down before both radar towers were destroyed.\",\n"
    "  triggerdelay 1000 tanwins\n"
    "\n"
    "// The win is told in headquarters' box, read before the mission ends\n"
    "// as a loss is.\n"
    "IF allof killed radar1 killed radar2 THEN\n"
    "  showmessage \"Both radar towers destroyed: mission accomplished.\",\n"
    "  showpda \"Both radar towers are down. Well flown, pilot: mission accomplished.\",\n"
    "  triggerdelay 1000 greenwins\n";

// The third mission: the helicopter and the squad carried over from the
// grove come back on the road; the player flies the squad to the outpost by
// the rocks and sets it down there. Two green troopers on the outpost win
// it; losing the helicopter, or all but one of the squad, loses it.
const char kOutpostScript[] =
    "// Outpost: take the ground by the rocks with the squad.\n"
    "// The grove's helicopter comes back on the road west of the outpost, its\n"
    "// scouts aboard; played without the grove, the squad waits on the road.\n"
    "// The helicopter sets down on the road, so the squad aboard can be set\n"
    "// down there (a trooper leaves only a landed helicopter).\n"
    "// It stands on the road west of the watchtower, out of the winch's reach\n"
    "// of the tower and the crate and out of the tan guards' rifle range.\n"
    "IF startup1 THEN createcopter scout \"captain\" ( 300 , 392 ) green,\n"
    "  land captain,\n"
    "  createunit \"sarge\" rifleman ( 420 , 420 ) green,\n"
    "  createunit \"grovescout1\" rifleman ( 440 , 440 ) green,\n"
    "  createunit \"grovescout2\" bazookaman ( 456 , 448 ) green bazooka,\n"
    "  showmessage \"Fly the squad to the outpost by the rocks and set two of them down there.\",\n"
    "  addmissionobjective ( 464 , 176 ),\n"
    "  setmissioninfo \"outpost\"\n"
    "\n"
    "// The mission is lost with the helicopter, or when fewer than two of the\n"
    "// squad are left. The box tells why; the mission ends once it is read.\n"
    "IF killed captain THEN showmessage \"Your helicopter is down: mission failed.\",\n"
    "  showfailure \"Your helicopter was shot down before the outpost was taken.\",\n"
    "  triggerdelay 1000 tanwins\n"
    "IF count 2 of killed sarge killed grovescout1 killed grovescout2 THEN\n"
    "  showmessage \"Only one of the squad is left: mission failed.\",\n"
    "  showfailure \"Fewer than two of your squad are left to hold the outpost.\",\n"
    "  triggerdelay 1000 tanwins\n"
    "\n"
    "PAD outpost 10 green trooper > 1\n"
    "IF padon outpost THEN\n"
    "  showmessage \"The outpost is ours: mission accomplished.\",\n"
    "  trigger greenwins\n"
    "\n"
    "// The radar towers come up once they have warmed up.\n"
    "OBJECT 42 1 STATE warmup FRAME 0 0 triggerdelay 10000 radarup\n"
    "IF count 1 of radarup THEN showmessage \"The tan radars in the north are up and watching.\"\n";

}  // namespace

// The heat shimmer's mask: an upright oval, 64 x 48 pixels.
std::vector<uint8_t> HeatMask() {
  constexpr int kWidth = 64, kHeight = 48;
  std::vector<uint8_t> covered(kWidth * kHeight, 0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int dx = 2 * x - kWidth + 1, dy = 2 * y - kHeight + 1;
      if (dx * dx * kHeight * kHeight + dy * dy * kWidth * kWidth <= kWidth * kWidth * kHeight * kHeight)
        covered[static_cast<size_t>(y) * kWidth + x] = 1;
    }
  return testkit::WriteMaskBmp(covered, kWidth, kHeight);
}

bool WriteDemoScript(const std::string& root) {
  if (!testkit::WriteFileBytes(root + "/bitmaps/heat.bmp", HeatMask())) return false;
  std::ofstream out(root + "/data/island/island1.txt", std::ios::binary);
  out << kScript;
  std::ofstream outpost(root + "/data/island/outpost1.txt", std::ios::binary);
  outpost << kOutpostScript;
  return static_cast<bool>(out) && static_cast<bool>(outpost);
}
