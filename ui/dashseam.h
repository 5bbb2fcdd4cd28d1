#pragma once
// What the running game calls of the dashboard, its console and radar, the
// talking heads and the pointer kinds. (Seam: the HUD work replaces these.)
#include <cstdint>

struct SaveStream;
struct Item;

#include "ui/pointer.h"

void DashFree();
void DashDraw();
void DashInput();
void DashPeriodicEffect();
// True when no talking head speaks or waits.
bool TalkingHeadIdle();
int RadarSaveMarkers(SaveStream* stream);
int RadarLoadMarkers(SaveStream* stream);
void RadarMarkFlaggedObjects();
// A sonar buoy come down on deep water joins the radar's sonar list.
void RadarAddSonarBuoy(Item* buoy);

// Talking heads: queue a numbered message, stop the one speaking.
void TalkingHeadQueue(int number);
void TalkingHeadStop();
// Objective markers on the radar: at a point, or on an item (null none).
void RadarAddMarker(int x, int y, Item* item);
void RadarRemoveMarker(int x, int y, Item* item);

// The unit the radar has locked onto, 0 none.
extern uint32_t RadarTargetUid;
// Set while the message console takes typed text.
extern int ConsoleTyping;
// A console code's switch: the local army's units take no damage.
extern int ConsoleInvulnerable;
