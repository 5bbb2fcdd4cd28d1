#include "ui/dashseam.h"

#include "shell/seamcalls.h"

int ConsoleTyping = 0;
int ConsoleInvulnerable = 0;

void DashFree() { SeamCalled("DashFree"); }
void DashDraw() {}
void DashInput() {}
void DashPeriodicEffect() {}
bool TalkingHeadIdle() { return true; }
int RadarSaveMarkers(SaveStream*) { return 1; }
int RadarLoadMarkers(SaveStream*) { return 1; }
void RadarMarkFlaggedObjects() { SeamCalled("RadarMarkFlaggedObjects"); }
void SetPointerType(int, int) {}
void RadarAddSonarBuoy(Item*) { SeamCalled("RadarAddSonarBuoy"); }
