#pragma once
// What the level load, the running frame and saved games call of the script
// compiler and executor, the trigger pads and the object scripts.
// (Seam: the mission-script work replaces these; each does the least its
// callers rely on and records its call.)
#include <cstdint>

struct SaveStream;

#include "missions/tokenizer.h"

// The main script's token list.
extern TokenList MainTokenList;

// Compiles a script file of the current folder; non-zero when it compiled.
int LoadScript(const char* fileName, TokenList* list);

// Registers the win-condition, respawn and compound listeners and sets
// EventSystemOn.
void EventSystemStart();
// Clears EventSystemOn.
void EventSystemStop();
// Clears the compounds and listeners and frees the script name table.
int ShutDownEventSystem();
// Sets EventSystemOn, resets the items for the mission part, posts its
// start event and, from mission 2 on, saves the game.
void StartMissionScript();

void ClearPads();
void UpdatePadTimers();
void FreeObjScripts();

// Saved-game sections.
int SavePads(SaveStream* stream);
int LoadPads(SaveStream* stream);
int SaveObjScripts(SaveStream* stream);
int LoadObjScripts(SaveStream* stream);
int SaveCompounds(SaveStream* stream);
int LoadCompounds(SaveStream* stream);
int SaveListeners(SaveStream* stream);
int LoadListeners(SaveStream* stream);
