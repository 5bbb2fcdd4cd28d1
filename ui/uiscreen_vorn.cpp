#include "ui/uiscreen_vorn.h"

UIScreen* CurrentScreen = nullptr;
int PointerScreenRedrawOff = 0;

void DestroyCurrentScreen() {
  if (CurrentScreen) CurrentScreen->Destroy(1);
  CurrentScreen = nullptr;
}

bool CreateScreenForMenuState(int) { return false; }
void LoadPointers() {}
void FreePointers() {}
void ShowPointer(int) {}
void DrawPointer() {}
void RefreshScreen() {}
void DashCreate() {}
void DashMessage(const char* text, int colour) {
  if (!text) return;
  auto& shown = DashMessagesShown();
  if (shown.size() >= 256) shown.erase(shown.begin());  // bounded in long runs
  shown.push_back({text, colour});
}
std::vector<DashMessageRecord>& DashMessagesShown() {
  static std::vector<DashMessageRecord> shown;
  return shown;
}
