#pragma once
// What the running game calls of the dashboard, its console and radar, the
// talking heads and the pointer kinds. (Seam: the HUD work replaces these.)
struct SaveStream;

void DashFree();
void DashDraw();
void DashInput();
void DashPeriodicEffect();
// True when no talking head speaks or waits.
bool TalkingHeadIdle();
int RadarSaveMarkers(SaveStream* stream);
int RadarLoadMarkers(SaveStream* stream);
void RadarMarkFlaggedObjects();
void SetPointerType(int kind, int force);

// Set while the message console takes typed text.
extern int ConsoleTyping;
// A console code's switch: the local army's units take no damage.
extern int ConsoleInvulnerable;
