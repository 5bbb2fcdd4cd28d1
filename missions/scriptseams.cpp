/*
 * Starts, stops and shuts down the script event system and gives level load and saved games the
 * calls they need. Start and stop meet in GameInfo.EventSystemOn, while shutdown empties the
 * listeners and then the name table. The section savers and loaders touch no bytes of the stream,
 * so each pair stays in step with the sections around it.
 */
#include "missions/scriptseams.h"

#include <cstdio>
#include <string>

#include "missions/event.h"
#include "missions/nametable.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/savegame.h"
#include "shell/seamcalls.h"
#include "world/itemseams.h"

TokenList MainTokenList = {0, 0, nullptr};

int LoadScript(const char* fileName, TokenList*) {
  SeamCalled((std::string("LoadScript:") + (fileName ? fileName : "")).c_str());
  return fileName && fileName[0] && FileExists(fileName) ? 1 : 0;
}

void EventSystemStart() {
  SeamCalled("EventSystemStart");
  GameInfo.EventSystemOn = 1;
}

void EventSystemStop() { GameInfo.EventSystemOn = 0; }

int ShutDownEventSystem() {
  SeamCalled("ShutDownEventSystem");
  EventClearListeners();
  ClearNameTable();
  return 1;
}

void StartMissionScript() {
  SeamCalled("StartMissionScript");
  GameInfo.EventSystemOn = 1;
  ResetItemsForLoad();
  // A part of 0 or below counts as part 1, which posts startup1 and ends the save name in _1.
  const int part = GameInfo.MissionPart > 0 ? GameInfo.MissionPart : 1;
  char name[32];
  std::snprintf(name, sizeof name, "startup%d", part);
  const int32_t id = GetEventId(name);
  if (id > 0) EventTrigger(kEventControl, id, 0, 0, 0, 0, 0, 0, 0, 0);
  // Mission 1 and network games start without a save.
  if (GameInfo.MissionNumber >= 2 && GameInfo.NetworkMode == 0) {
    char save[96];
    std::snprintf(save, sizeof save, "%s_%d.sav", GameInfo.MissionTitle, part);
    SaveGame(save);
  }
}

void ClearPads() { SeamCalled("ClearPads"); }
void UpdatePadTimers() {}
void FreeObjScripts() { SeamCalled("FreeObjScripts"); }

int SavePads(SaveStream*) { return 1; }
int LoadPads(SaveStream*) { return 1; }
int SaveObjScripts(SaveStream*) { return 1; }
int LoadObjScripts(SaveStream*) { return 1; }
int SaveCompounds(SaveStream*) { return 1; }
int LoadCompounds(SaveStream*) { return 1; }
int SaveListeners(SaveStream*) { return 1; }
int LoadListeners(SaveStream*) { return 1; }
