#pragma once
// Object scripts: a map object animated as a small state machine. Each
// named state is a run of timed frames; a frame shows one graphic variant
// of the object and runs its actions. A script belongs to one named object
// or to every map object of a category and subtype.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "missions/action.h"

struct Item;
struct SaveStream;
struct TokenList;

struct ObjScriptFrame {
  int32_t delay;    // ms the frame lasts
  int32_t variant;  // graphic variant shown
  std::vector<ThingToDo> actions;  // owns the action texts
};
struct ObjScriptState {
  int32_t nameIndex;
  std::vector<ObjScriptFrame> frames;
};
struct ObjScript {
  int32_t nameIndex;  // the object's name, or "Generic_<category>_<subtype>"
  int16_t category;   // 0 for a named object's script
  int16_t subtype;
  std::vector<ObjScriptState> states;
};

extern std::vector<ObjScript> ObjScripts;

constexpr uint32_t kObjScriptSectionTag = 0x06660008;
// Saved record sizes.
constexpr size_t kObjScriptRecordSize = 24;
constexpr size_t kObjScriptStateSize = 16;
constexpr size_t kObjScriptFrameSize = 20;

// The OBJECT statement at the cursor; 1, or 0 after its error was shown
// (the partly built script stays in the table).
int GenerateObjScriptFromTokens(TokenList* list);
int ParseObjScriptState(TokenList* list, ObjScript* script);
int ParseObjScriptFrame(TokenList* list, ObjScriptState* state);
// The object's script step, from its per-frame update: 0 when it has no
// script or a bad state, else 1.
int UpdateObjectScript(Item* object);
// Puts an object into a state at the given frame (0 the first) and shows
// that frame now; 0 when refused.
int SetObjScriptState(uint32_t objectUid, int32_t stateNameIndex, int32_t firstFrame);
void FreeObjScripts();
// The saved-game section; 1 on success. A section that does not read whole
// leaves the table empty and gives 0.
int SaveObjScripts(SaveStream* stream);
int LoadObjScripts(SaveStream* stream);
