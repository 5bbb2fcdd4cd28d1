// Writes the demo data tree that the game runs on when no original data is
// given: mkdemo <folder>.
#include <cstdio>
#include <string>

#include "tools/mkdemo/demo.h"

// Exits with 2 on a wrong argument count and 1 as soon as a writer fails; later writers then don't
// run, and what is already on disk stays there. The folder name is used as given.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkdemo <folder>\n");
    return 2;
  }
  std::string root = argv[1];
  if (!WriteDemoTexts(root)) {
    std::fprintf(stderr, "mkdemo: cannot write the text tables under %s\n", root.c_str());
    return 1;
  }
  // The || chain stops at the first failure, so one message covers all four writers.
  if (!WriteDemoFolders(root) || !WriteDemoDataFiles(root) || !WriteDemoMap(root)) {
    std::fprintf(stderr, "mkdemo: cannot write the demo data under %s\n", root.c_str());
    return 1;
  }
  // From here on main prints nothing about a failure: the exit code 1 is its only sign.
  if (!WriteDemoAudio(root)) return 1;
  if (!WriteDemoSprites(root)) return 1;
  if (!WriteDemoGoodies(root)) return 1;
  if (!WriteDemoCopters(root)) return 1;
  if (!WriteDemoTroopers(root)) return 1;
  if (!WriteDemoVehicles(root)) return 1;
  if (!WriteDemoDefinitions(root)) return 1;
  if (!WriteDemoMission(root)) return 1;
  if (!WriteDemoScript(root)) return 1;
  if (!WriteDemoMission2(root)) return 1;
  if (!WriteDemoGoMission(root)) return 1;
  if (!WriteDemoMpMaps(root)) return 1;
  if (!WriteDemoObjects(root)) return 1;
  if (!WriteDemoTalkingHeads(root)) return 1;
  if (!WriteDemoScreens(root)) return 1;
  if (!WriteDemoOptionScreens(root)) return 1;
  if (!WriteDemoMovies(root)) return 1;
  return 0;
}
