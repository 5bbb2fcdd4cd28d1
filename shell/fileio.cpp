#include "shell/fileio.h"

#include <string>

#include "platform/files.h"

namespace {
std::string gDataRoot;
}

void InitBasePath() { gDataRoot = plat::CurrentDir(); }

bool ChangeToDataDir(const char* folder) {
  if (gDataRoot.empty()) InitBasePath();
  plat::SetCurrentDir(gDataRoot);
  if (!folder || !*folder || (folder[0] == '.' && !folder[1])) return true;
  return plat::ChangeDir(folder);
}

bool OpenObjectDataFile(int, const char*) { return true; }
void CloseObjectDataFiles() {}
