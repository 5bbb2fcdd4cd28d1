#pragma once
// The running game frame and the in-game screens' frames, the mission end.
// (Seam: the running-frame work replaces these.)
void GameRunFrame();
void OverlayFrame();
void MapWaitFrame();
void WaitFrame();
void PictureFrame();
void EndMissionScreen(int result, int winner);
// Frames drawn during the last full second (1 before the first measurement).
extern int FramesPerSecond;
