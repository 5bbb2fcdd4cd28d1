#include "shell/gameframe.h"

int FramesPerSecond = 1;

void GameRunFrame() {}
void OverlayFrame() {}
void MapWaitFrame() {}
void WaitFrame() {}
void PictureFrame() {}
void EndMissionScreen(int, int) {}
