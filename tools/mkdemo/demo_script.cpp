// The island mission's script: the player's helicopter stands by the road
// and is told the goal, an enemy convoy drives the road and a boat patrols
// the coast, a jeep waits for the player, reinforcements land after a while,
// each radar tower reports its fall and the mission is won when both are
// down.
#include <fstream>
#include <string>

#include "tools/mkdemo/demo.h"

namespace {

const char kScript[] =
    "// Island: destroy the two radar towers.\n"
    "LIST radars { radar1 radar2 }\n"
    "\n"
    "IF startup1 THEN createcopter scout \"captain\" ( 600 , 360 ) green,\n"
    "  showmessage \"Destroy the two radar towers on the island.\",\n"
    "  triggerdelay 30000 reinforce,\n"
    "  createvehicle \"escort\" jeep ( 300 , 392 ) tan,\n"
    "  createvehicle \"truck1\" convoy ( 236 , 392 ) tan,\n"
    "  createvehicle \"truck2\" convoy ( 172 , 392 ) tan,\n"
    "  order escort goto ( 870 , 392 ) inmode ignore,\n"
    "  order truck1 goto ( 806 , 392 ) inmode ignore,\n"
    "  order truck2 goto ( 742 , 392 ) inmode ignore,\n"
    "  createvehicle \"patrolboat\" boat ( 160 , 696 ) tan,\n"
    "  triggerdelay 100 boateast,\n"
    "  createvehicle \"ride\" jeep ( 456 , 424 ) green\n"
    "\n"
    "// The boat patrols the south coast, east then west.\n"
    "IF boateast THEN order patrolboat goto ( 880 , 696 ), triggerdelay 25000 boatwest\n"
    "IF boatwest THEN order patrolboat goto ( 160 , 696 ), triggerdelay 25000 boateast\n"
    "\n"
    "IF reinforce THEN showmessage \"Reinforcements are landing on the road.\",\n"
    "  createvehicle \"relief\" tank ( 200 , 392 ) green\n"
    "\n"
    "IF killed radars THEN sequential\n"
    "  showmessage \"One radar tower is down.\",\n"
    "  showmessage \"The second radar tower is down.\"\n"
    "\n"
    "IF allof killed radar1 killed radar2 THEN\n"
    "  showmessage \"Both radar towers destroyed: mission accomplished.\",\n"
    "  trigger greenwins\n";

}  // namespace

bool WriteDemoScript(const std::string& root) {
  std::ofstream out(root + "/data/island/island1.txt", std::ios::binary);
  out << kScript;
  return static_cast<bool>(out);
}
