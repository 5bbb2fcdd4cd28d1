// campaign.txt and mpmaps.txt from untrusted text: every record kept has
// names that fit their fields and stay inside the data folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "missions/missionlist.h"
#include "platform/files.h"
#include "shell/fileio.h"
#include "testkit/harness.h"

namespace {

// Lets the first byte of the input choose which list to test, writes the rest as that file in a
// temporary folder, and has the game's own reader load it from disk. The records it keeps are then
// walked and their names checked. A name's terminator is tested first, because the path check
// reads it as a string.
template <size_t N>
void CheckName(const char (&name)[N], bool mayBeEmpty) {
  if (!std::memchr(name, 0, N)) std::abort();
  if (name[0] ? !plat::IsSafeName(name) : !mayBeEmpty) std::abort();
}

std::string Root() {
  static std::string root;
  if (root.empty()) {
    root = testkit::MakeTempDir("fuzz-lists");
    if (root.empty()) root = ".";
    plat::SetCurrentDir(root);
    InitBasePath();
  }
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string root = Root();
  // An odd first byte picks the multiplayer list, so "1" (0x31) does and "0" (0x30) does not.
  const bool multiplayer = size > 0 && (data[0] & 1);
  const std::string file = root + (multiplayer ? "/mpmaps.txt" : "/campaign.txt");
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    if (size > 1) std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  }
  FreeMissionLists();
  if (multiplayer) ReadMpMapsFile();
  else ReadCampaignFile();
  for (int n = 1; n <= GetMissionCount(); ++n) {
    const MissionRecord* r = FindMission(n);
    if (!r) std::abort();
    CheckName(r->mapName, false);
    CheckName(r->tileset, false);
    CheckName(r->folder, false);
    for (const auto* name : {&r->winMovie, &r->loadingPicture, &r->music, &r->briefing, &r->briefingVoice,
                             &r->strategicMap, &r->failMovies[0], &r->failMovies[1], &r->failMovies[2]})
      CheckName(*name, true);
    // Any hit will do, not r itself, so two records sharing a title still pass.
    if (FindMissionByTitle(r->title) == nullptr) std::abort();
  }
  for (int i = 0; i < GetRuleMapCount(); ++i) CheckName(RuleMapAt(i)->scriptName, false);
  FreeMissionLists();
  std::remove(file.c_str());
  return 0;
}
