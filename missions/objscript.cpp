/*
 * Turns OBJECT statements into entries of ObjScripts, plays them on map objects, and writes them
 * to and reads them from a saved game. Parsing descends from script to state to frame along the
 * shared ScriptState.cursor, each level stopping at the word that opens the next. An object keeps
 * only numbers: its script's index, its state, the frame last shown and the time the next is due.
 * A state name's entry in NameTable holds the state's position within its script, which is how
 * SetObjScriptState finds it. UpdateObjectScript then moves the object on one frame at a time.
 */
#include "missions/objscript.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "missions/executor.h"
#include "missions/keywordids.h"
#include "missions/nametable.h"
#include "missions/script.h"
#include "missions/tokenizer.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"
#include "shell/savestream.h"
#include "world/item.h"
#include "world/object.h"

// Objects refer to a script by its position here, so entries are only appended, and go only when
// the whole table is freed.
std::vector<ObjScript> ObjScripts;

namespace {

const ScriptToken* Cursor() { return CursorToken(); }

// The end of the tokens counts as a statement start, so the parse loops below also stop there.
bool AtStatementStart() {
  const ScriptToken* t = Cursor();
  return !t || IsStatementStart(t->type, t->value);
}

bool AtReserved(int32_t id) {
  const ScriptToken* t = Cursor();
  return t && t->type == kTokenReserved && t->value == id;
}

// The 0 lets a parser show its error and give up in one return.
int Fail(const char* message) {
  ScriptError(message);
  return 0;
}

// Frame -1 means nothing shown yet, since the update step adds one before it looks up a frame. A
// next time of 0 makes that step due as soon as the game clock is above 0. The caller has checked
// that the item is a map object.
void GiveScript(Item* object, int32_t script) {
  ObjectFields* o = ObjectFieldsOf(object);
  o->scriptIndex = script;
  o->scriptState = 0;
  o->scriptFrame = -1;
  o->scriptNextTime = 0;
}

// Capacity as the table's growth steps would have left it.
int32_t Grown(size_t count, int32_t step) {
  // Rounds up to a whole number of steps: 7 entries with step 5 give (7 + 4) / 5 = 2 steps, so 10,
  // while 0 entries stay 0.
  return static_cast<int32_t>((count + static_cast<size_t>(step) - 1) / static_cast<size_t>(step)) * step;
}

int WriteI32(SaveStream* s, int32_t v) { return WriteU32(s, static_cast<uint32_t>(v)); }
int ReadI32(SaveStream* s, int32_t* v) {
  uint32_t u;
  // On a failed read the caller's value is left as it was.
  if (!ReadU32(s, &u)) return 0;
  *v = static_cast<int32_t>(u);
  return 1;
}
// A count read from the file, checked against the bytes its records need.
bool CountFits(const SaveStream* s, int32_t count, size_t recordSize) {
  // The negative test comes before the cast, which would turn -1 into a huge count. Dividing the
  // remaining bytes avoids an overflowing product: 100 bytes left hold 100 / 24 = 4 script
  // records, so a count of 5 is refused.
  return count >= 0 && static_cast<size_t>(count) <= SaveStreamRemaining(s) / recordSize;
}

// The texts go first, because clearing the vector drops the pointers to them.
void FreeFrame(ObjScriptFrame& frame) {
  for (ThingToDo& action : frame.actions) FreeThingToDo(&action);
  frame.actions.clear();
}

}  // namespace

int ParseObjScriptFrame(TokenList* list, ObjScriptState* state) {
  // The word itself (frame is meant), then delay and variant.
  int32_t values[2];
  // Each turn steps to the next token before reading it, so the cursor starts on the frame word
  // and ends on the variant. "100 3" after the word gives a delay of 100 ms and variant 3.
  for (int32_t& v : values) {
    if (!RequireNextToken("Unexpected end of script.\n")) return 0;
    if (Cursor()->type != kTokenInteger) return Fail("expected token of different type \n");
    v = Cursor()->value;
  }
  ++ScriptState.cursor;
  // The frame joins the state before its actions are read, so actions parsed ahead of an error
  // already belong to the table and are released with it.
  state->frames.push_back(ObjScriptFrame{values[0], values[1], {}});
  while (!AtStatementStart() && !AtReserved(kw::kState) && !AtReserved(kw::kFrame)) {
    ThingToDo action;
    if (!ThingToDoFromTokens(list, &action)) return 0;
    // The copy takes over the action's text; the local one must not be freed.
    state->frames.back().actions.push_back(action);
    // A comma between actions is skipped when present but not required.
    if (CursorIs(kw::kComma)) ++ScriptState.cursor;
  }
  return 1;
}

int ParseObjScriptState(TokenList* list, ObjScript* script) {
  const ScriptToken* t = Cursor();
  if (t->type != kTokenReserved) return Fail("expected token of different type \n");
  if (!RequireNextToken("Unexpected end of script.\n")) return 0;
  t = Cursor();
  if (t->type != kTokenString) return Fail("expected token of different type \n");
  const char* name = SubstituteIfLooping(TokenText(t));
  // The count before the new state is added is that state's own index: a third state gets 2.
  const int32_t position = static_cast<int32_t>(script->states.size());
  int32_t index = FindNameTableName(name);
  if (index < 0) {
    index = AddNameTableName(name, kNameItem, position);
    if (index < 0) return 0;
  } else if (NameTable.entries[index].kind != kNameItem) {
    // A name already held by an event, pad, variable or macro cannot double as a state name.
    return Fail("Name already used for another type.");
  }
  SetItemNameValue(index, position);
  // Added ahead of its frames, because the frame parser fills the last state in place.
  script->states.push_back(ObjScriptState{index, {}});
  ++ScriptState.cursor;
  while (!AtStatementStart() && !AtReserved(kw::kState)) {
    t = Cursor();
    if (t->type != kTokenReserved) return Fail("expected token of different type \n");
    if (!ParseObjScriptFrame(list, &script->states.back())) return 0;
  }
  return 1;
}

int GenerateObjScriptFromTokens(TokenList* list) {
  // The entry is made before anything is read, which fixes its index for the objects given the
  // script below. Until a name is known its name index is -1.
  const int32_t scriptIndex = static_cast<int32_t>(ObjScripts.size());
  ObjScripts.push_back(ObjScript{-1, 0, 0, {}});
  if (!RequireNextToken("Unexpected end of script.\n")) return 0;
  const ScriptToken* t = Cursor();
  // Two numbers address a whole kind of object, anything else a single named one. Category 12 with
  // subtype 3 is entered under the name "Generic_12_3".
  if (t->type == kTokenInteger) {
    const int32_t category = GetTokenInteger();
    if (!RequireNextToken("Unexpected end of script.\n")) return 0;
    if (Cursor()->type != kTokenInteger) return Fail("expected token of different type \n");
    const int32_t subtype = GetTokenInteger();
    char name[64];
    std::snprintf(name, sizeof name, "Generic_%d_%d", category, subtype);
    // The made-up name doubles as the duplicate check: a category and subtype pair can have one
    // generic script.
    if (FindNameTableName(name) >= 0) return Fail("already have generic name");
    const int32_t index = AddNameTableName(name, kNameItem, 0);
    if (index < 0) return 0;
    ObjScript& script = ObjScripts[static_cast<size_t>(scriptIndex)];
    script.nameIndex = index;
    script.category = static_cast<int16_t>(category);
    script.subtype = static_cast<int16_t>(subtype);
    // This reaches the objects in the world index at this moment. One that arrives later without a
    // script is matched by category and subtype in SetObjScriptState.
    for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
      Item* item = WorldItemIndex.entries[i].item;
      if (!IsObjectItem(item)) continue;
      const ObjectFields* o = ObjectFieldsOf(item);
      if (o->category == category && o->subtype == subtype) GiveScript(item, scriptIndex);
    }
    ++ScriptState.cursor;
  } else {
    // The name reader leaves the cursor after the name, so this branch needs no step of its own,
    // unlike the numbers above.
    int32_t index = 0;
    if (!ItemNameFromTokens(list, &index, 0)) return 0;
    const NameTableEntry* entry = NameTableAt(index);
    // The name must already be bound to an item in the world, since the script is attached now.
    Item* object = entry ? ItemFromUid(static_cast<uint32_t>(entry->value)) : nullptr;
    if (!IsObjectItem(object)) return Fail("OBJECT names no map object\n");
    ObjScripts[static_cast<size_t>(scriptIndex)].nameIndex = index;
    GiveScript(object, scriptIndex);
  }
  while (!AtStatementStart())
    if (!ParseObjScriptState(list, &ObjScripts[static_cast<size_t>(scriptIndex)])) return 0;
  return 1;
}

int UpdateObjectScript(Item* object) {
  ObjectFields* o = ObjectFieldsOf(object);
  if (!o || o->scriptIndex < 0) return 0;
  if (o->scriptIndex >= static_cast<int32_t>(ObjScripts.size())) return 0;
  // Still waiting counts as success. The comparison includes equality: a frame due at 600 is shown
  // by the first update whose clock is past 600.
  if (o->scriptNextTime >= GameInfo.GameClockMs) return 1;
  const ObjScript& script = ObjScripts[static_cast<size_t>(o->scriptIndex)];
  if (o->scriptState < 0 || o->scriptState >= static_cast<int32_t>(script.states.size())) {
    DebugPrint("UpdateObjectScript: bad state index\n");
    return 0;
  }
  // Copies, because an action may change the object's fields while the loop below is still running
  // this frame's actions.
  const int32_t scriptIndex = o->scriptIndex, stateIndex = o->scriptState;
  const int32_t frameIndex = o->scriptFrame + 1;
  const auto& frames = script.states[static_cast<size_t>(stateIndex)].frames;
  // After the last frame the object rests there, its fields unchanged, until it is put into a
  // state again; states do not loop by themselves.
  if (frameIndex < 0 || frameIndex >= static_cast<int32_t>(frames.size())) return 1;
  const ObjScriptFrame& frame = frames[static_cast<size_t>(frameIndex)];
  // Frame and due time are stored before the actions run, so an action that moves this object to
  // another state is not overwritten afterwards.
  o->scriptFrame = frameIndex;
  if (!ChangeObjectFrame(object, frame.variant, 1))
    DebugPrint("UpdateObjectScript: variant %d not shown\n", frame.variant);
  o->scriptNextTime = GameInfo.GameClockMs + static_cast<uint32_t>(frame.delay);
  // An action may free the object or the scripts (a loaded game): look the
  // frame up again for each one.
  const uint32_t uid = object->Uid;
  // The loop has no fixed end; each turn checks script, state, frame and action against the table
  // as it now is, and leaves when one no longer exists.
  for (size_t i = 0;; ++i) {
    if (scriptIndex >= static_cast<int32_t>(ObjScripts.size())) break;
    const auto& states = ObjScripts[static_cast<size_t>(scriptIndex)].states;
    if (stateIndex >= static_cast<int32_t>(states.size())) break;
    const auto& fs = states[static_cast<size_t>(stateIndex)].frames;
    if (frameIndex >= static_cast<int32_t>(fs.size())) break;
    auto& actions = const_cast<std::vector<ThingToDo>&>(fs[static_cast<size_t>(frameIndex)].actions);
    if (i >= actions.size()) break;
    // The uid is passed instead of the pointer, which may be stale after an earlier action.
    ExecuteAction(&actions[i], uid);
  }
  return 1;
}

int SetObjScriptState(uint32_t objectUid, int32_t stateNameIndex, int32_t firstFrame) {
  Item* object = ItemFromUid(objectUid);
  if (!IsObjectItem(object)) {
    DebugPrint("ERROR: SetObjScriptState was called with an invalid object\n");
    return 0;
  }
  // A negative first frame would step before the state's first frame.
  if (firstFrame < 0) return 0;
  ObjectFields* o = ObjectFieldsOf(object);
  // An object without a usable script takes the first one in the table with its category and
  // subtype, starting fresh; if none matches, the request is refused.
  if (o->scriptIndex < 0 || o->scriptIndex >= static_cast<int32_t>(ObjScripts.size())) {
    int32_t found = -1;
    for (size_t i = 0; i < ObjScripts.size() && found < 0; ++i)
      if (ObjScripts[i].category == o->category && ObjScripts[i].subtype == o->subtype)
        found = static_cast<int32_t>(i);
    if (found < 0) return 0;
    GiveScript(object, found);
  }
  const NameTableEntry* entry = NameTableAt(stateNameIndex);
  const ObjScript& script = ObjScripts[static_cast<size_t>(o->scriptIndex)];
  // The state's position is checked against the object's own script, as the name may belong to a
  // script with more states.
  if (!entry || entry->value < 0 || entry->value >= static_cast<int32_t>(script.states.size())) return 0;
  o->scriptState = entry->value;
  // The update adds one, so a first frame of 2 is stored as 1 and frame 2 is shown. Clearing the
  // due time cuts short the wait of the frame shown before.
  o->scriptFrame = firstFrame - 1;
  o->scriptNextTime = 0;
  UpdateObjectScript(object);
  return 1;
}

// Objects keep their script index afterwards; the size checks in UpdateObjectScript and
// SetObjScriptState cover an index that has outlived the table.
void FreeObjScripts() {
  for (ObjScript& script : ObjScripts)
    for (ObjScriptState& state : script.states)
      for (ObjScriptFrame& frame : state.frames) FreeFrame(frame);
  ObjScripts.clear();
  ObjScripts.shrink_to_fit();
}

int SaveObjScripts(SaveStream* s) {
  int ok = WriteU32(s, kObjScriptSectionTag) & WriteU32(s, static_cast<uint32_t>(ObjScripts.size()));
  for (const ObjScript& script : ObjScripts) {
    // Category goes in the low half and subtype in the high half: 5 and 2 give 0x00020005.
    // Narrowing to 16 unsigned bits first keeps a negative category from spreading its sign into
    // the subtype.
    const uint32_t kinds = static_cast<uint16_t>(script.category) | static_cast<uint32_t>(static_cast<uint16_t>(script.subtype)) << 16;
    ok &= WriteI32(s, 0) & WriteI32(s, script.nameIndex) & WriteI32(s, Grown(script.states.size(), 5)) &
          WriteI32(s, static_cast<int32_t>(script.states.size())) & WriteI32(s, 0) & WriteU32(s, kinds);
    for (const ObjScriptState& state : script.states) {
      ok &= WriteI32(s, state.nameIndex) & WriteI32(s, Grown(state.frames.size(), 10)) &
            WriteI32(s, static_cast<int32_t>(state.frames.size())) & WriteI32(s, 0);
      for (const ObjScriptFrame& frame : state.frames) {
        ok &= WriteI32(s, frame.delay) & WriteI32(s, frame.variant) & WriteI32(s, Grown(frame.actions.size(), 5)) &
              WriteI32(s, static_cast<int32_t>(frame.actions.size())) & WriteI32(s, 0);
        for (const ThingToDo& action : frame.actions) {
          uint8_t record[kThingToDoSize];
          ThingToDoWrite(action, record);
          // A missing text counts as length 0 and an overlong one is cut at kActionTextMax. The
          // stored length is the cut one, so it matches the bytes that follow.
          size_t n = action.text ? std::strlen(action.text) : 0;
          if (n > kActionTextMax) n = kActionTextMax;
          const uint32_t length = static_cast<uint32_t>(n);
          // Must come after ThingToDoWrite, which fills the record these four bytes belong to.
          std::memcpy(record + 60, &length, 4);
          ok &= WriteBytes(s, record, sizeof record);
          // Written without its terminator, which LoadFrame adds back. An empty text writes
          // nothing and comes back as null.
          if (n) ok &= WriteBytes(s, action.text, n);
        }
      }
    }
  }
  return ok;
}

namespace {

int LoadFrame(SaveStream* s, ObjScriptFrame* frame) {
  // The words are delay, variant, capacity, action count and a zero; capacity and the last word
  // are read past and not used.
  int32_t head[5];
  for (int32_t& v : head)
    if (!ReadI32(s, &v)) return 0;
  frame->delay = head[0];
  frame->variant = head[1];
  // Checked before the reserve, so a damaged count cannot ask for more records than the stream
  // could hold.
  if (!CountFits(s, head[3], kThingToDoSize)) return 0;
  frame->actions.reserve(static_cast<size_t>(head[3]));
  for (int32_t i = 0; i < head[3]; ++i) {
    uint8_t record[kThingToDoSize];
    if (!ReadBytes(s, record, sizeof record)) return 0;
    uint32_t length;
    std::memcpy(&length, record + 60, 4);
    ThingToDo action;
    int hasText = 0;
    ThingToDoRead(record, &action, &hasText);
    // The length alone decides whether there is a text; hasText is not consulted.
    action.text = nullptr;
    if (length > 0) {
      if (length > SaveStreamRemaining(s)) return 0;
      action.text = static_cast<char*>(TrackedAlloc(length + 1u));
      if (!action.text) return 0;
      if (!ReadBytes(s, action.text, length)) {
        // This action is not in the frame yet, so the caller's clean-up would not reach its text.
        FreeThingToDo(&action);
        return 0;
      }
      action.text[length] = '\0';
    }
    frame->actions.push_back(action);
  }
  return 1;
}

int LoadScriptRecords(SaveStream* s, uint32_t count) {
  // A count above the signed range is refused before the cast could make it negative.
  if (count > 0x7FFFFFFF || !CountFits(s, static_cast<int32_t>(count), kObjScriptRecordSize)) return 0;
  ObjScripts.reserve(count);
  for (uint32_t n = 0; n < count; ++n) {
    int32_t head[5];
    uint32_t kinds;
    for (int32_t& v : head)
      if (!ReadI32(s, &v)) return 0;
    if (!ReadU32(s, &kinds)) return 0;
    // The script enters the table before its states are read, and the states and frames below do
    // the same. After a failure FreeObjScripts therefore finds the texts loaded so far.
    ObjScripts.push_back(ObjScript{head[1], static_cast<int16_t>(kinds & 0xFFFF), static_cast<int16_t>(kinds >> 16), {}});
    ObjScript& script = ObjScripts.back();
    if (!CountFits(s, head[3], kObjScriptStateSize)) return 0;
    for (int32_t i = 0; i < head[3]; ++i) {
      int32_t state[4];
      for (int32_t& v : state)
        if (!ReadI32(s, &v)) return 0;
      script.states.push_back(ObjScriptState{state[0], {}});
      if (!CountFits(s, state[2], kObjScriptFrameSize)) return 0;
      for (int32_t f = 0; f < state[2]; ++f) {
        script.states.back().frames.push_back(ObjScriptFrame{0, 0, {}});
        if (!LoadFrame(s, &script.states.back().frames.back())) return 0;
      }
    }
  }
  return 1;
}

}  // namespace

int LoadObjScripts(SaveStream* s) {
  // The old scripts go before anything is read, so even a wrong section tag leaves the table
  // empty.
  FreeObjScripts();
  if (!ReadCheckU32(s, kObjScriptSectionTag, __FILE__, __LINE__)) return 0;
  uint32_t count = 0;
  if (!ReadU32(s, &count)) return 0;
  if (!LoadScriptRecords(s, count)) {
    DebugPrint("Save file object script section is damaged, ignoring\n");
    FreeObjScripts();
    return 0;
  }
  return 1;
}
