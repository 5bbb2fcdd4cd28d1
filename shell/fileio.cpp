#include "shell/fileio.h"

#include <strings.h>

#include <string>

#include "platform/files.h"

int LocalAviFlag = 0;

namespace {
std::string gDataRoot;
}

void InitBasePath() { gDataRoot = plat::CurrentDir(); }

bool ChangeToDataDir(const char* folder) {
  if (gDataRoot.empty()) InitBasePath();
  plat::SetCurrentDir(gDataRoot);
  if (!folder || !*folder || (folder[0] == '.' && !folder[1])) return true;
  bool entered = plat::ChangeDir(folder);
  if (entered && strcasecmp(folder, "avi") == 0) LocalAviFlag = 1;
  return entered;
}

bool OpenObjectDataFile(int, const char*) { return true; }
void CloseObjectDataFiles() {}
