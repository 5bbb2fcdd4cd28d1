#include "shell/gameframe.h"

void GameRunFrame() {}
void OverlayFrame() {}
void MapWaitFrame() {}
void WaitFrame() {}
void PictureFrame() {}
void EndMissionScreen(int, int) {}
int FramesPerSecond = 1;
