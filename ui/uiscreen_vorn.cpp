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
void DashMessage(const char*, int) {}
