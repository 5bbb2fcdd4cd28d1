/*
 * Runs compiled script actions and parses the arguments of the trigger keywords.
 * TriggerActionFromTokens stores an event id in the action, and that id later makes ExecuteAction
 * raise a control event instead of picking a handler family by code. Delivering such an event can
 * run callbacks that enter ExecuteAction again, so two file-level counters limit how deep and how
 * long a chain may grow. The handler families share the Resolve functions, which turn an action's
 * variables, literals and names into an item, a point or an altitude at run time.
 */
#include "missions/executor.h"

#include "missions/action.h"
#include "missions/creation.h"
#include "missions/presentation.h"
#include "missions/unitactions.h"
#include "missions/cargoactions.h"
#include "missions/mapactions.h"
#include "missions/moveactions.h"
#include "missions/variables.h"
#include "missions/descriptor.h"
#include "missions/event.h"
#include "missions/keywordids.h"
#include "missions/nametable.h"
#include "missions/timers.h"
#include "missions/tokenizer.h"
#include "shell/army.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"
#include "world/item.h"

namespace {

// ExecuteAction calls under way; 0 marks the next call as outermost. The early returns in
// ExecuteAction come before the increment, so the count stays balanced.
int gExecuteDepth = 0;
// Actions run under one outermost action. A script whose triggers fan out
// (each action raising events that run several actions) grows exponentially
// long before the depth limit is reached.
int gChainActions = 0;
constexpr int kChainActionBudget = 10000;

// A variable's value; 0 for index 0 and for names that are no variable.
int32_t VariableValue(int32_t index) {
  int32_t value = 0;
  GetVarValue(index, &value);
  return value;
}

// The tokens at which the optional me-item of a trigger is absent.
bool EndsTrigger(const ScriptToken* t) {
  if (!t) return true;
  if (t->type == kTokenControl) {
    if (t->value == kw::kComma) return true;
    // A closing brace ends the trigger inside an until block or a macro expansion; elsewhere it
    // counts as an argument and goes on to the item parsing.
    return t->value == kw::kRBrace && (ScriptState.untilActive || ScriptState.macroExpanding);
  }
  if (t->type != kTokenReserved) return false;
  switch (t->value) {
    case kw::kPreloadsprite:
    case kw::kPad:
    case kw::kIf:
    case kw::kVariable:
    case kw::kObject:
    case kw::kList:
    case kw::kUntil:
    case kw::kMacro:
    case kw::kInclude:
    case kw::kState:
    case kw::kFrame: return true;
    default: return false;
  }
}

// A variable delay replaces the literal one. With varX holding 1500 the event is queued for 1500
// ms, while 0 or a negative value sends it at once.
void RunTrigger(const ThingToDo& action, uint32_t eventUid) {
  int32_t delay = action.delayMs;
  if (action.varX > 0) GetVarValue(action.varX, &delay);
  // Without a name in arg2 the current event's item is passed on, so "me" keeps its meaning in the
  // triggered actions.
  const uint32_t uid = action.arg2 ? ResolveScriptItem(action.arg2, eventUid) : eventUid;
  if (GameInfo.NetworkMode != 0 && !IsNetHost()) return;
  if (!GameInfo.EventSystemOn || GameInfo.MenuState == 45) return;
  if (delay > 0)
    EventTriggerDelayed(kEventControl, action.eventId, uid, delay, 0, 0);
  else
    EventMessageSend(kEventControl, action.eventId, uid, 0, 0, 0, 0, 0, 0);
}

// The excluded numbers are gaps in the code range; ExecuteAction reports them. An accepted code
// that no family claims does nothing, without a message.
bool IsAssignedCode(int32_t code) {
  if (code < 1 || code > kActionLast) return false;
  return code != 33 && code != 35 && code != 93 && code != 101 && code != 108;
}

}  // namespace

int TriggerActionFromTokens(TokenList* list, int32_t keyword, ThingToDo* out) {
  out->eventType = kEventControl;
  if (keyword == kw::kTriggerdelay) {
    ScriptToken* t = CursorToken();
    if (t->type == kTokenInteger) {
      out->delayMs = GetTokenInteger();
      if (out->delayMs < 0) {
        ScriptError("Negative time set for a TRIGGERDELAY.");
        return 0;
      }
    } else if (t->type == kTokenReserved && t->value == kw::kRefvar) {
      if (!RequireNextToken()) return 0;
      t = CursorToken();
      int32_t index = t->type == kTokenString ? FindNameTableName(TokenText(t)) : -1;
      const NameTableEntry* entry = NameTableAt(index);
      if (!entry || entry->kind != kNameVariable) {
        ScriptError("expected variable name but variable not declared");
        return 0;
      }
      // The variable's index is stored, not its value, so the delay is read afresh each time the
      // trigger runs.
      out->varX = index;
    } else {
      ScriptError("expected token of different type ");
      return 0;
    }
    if (!RequireNextToken()) return 0;
  }
  const ScriptToken* name = CursorToken();
  if (name->type != kTokenString) {
    ScriptError("expected token of different type ");
    return 0;
  }
  out->eventId = GetEventId(TokenText(name));
  out->arg2 = 0;
  ++ScriptState.cursor;
  const ScriptToken* t = CursorToken();
  if (EndsTrigger(t)) return 1;
  if (t->type == kTokenString || (t->type == kTokenReserved && t->value == kw::kLastcreated))
    return ItemNameFromTokens(list, &out->arg2, 0);
  if (keyword == kw::kTriggerdelay) {
    ScriptError("bad item name for Me on trigger");
    return 0;
  }
  // Accepted for old scripts; it changes nothing at run time.
  return OrderItemDescriptorFromTokens(list, &out->kind, &out->arg1, &out->army);
}

Item* ResolveActionItem(int32_t nameIndex, uint32_t eventUid) {
  const uint32_t uid = ResolveScriptItem(nameIndex, eventUid);
  // Uids below 1000, 0 among them, count as no item and are not looked up.
  return uid < 1000 ? nullptr : ItemFromUid(uid);
}

// Variables win over a literal x, and a literal x over the item's position; a literal x of 0
// counts as unset.
uint32_t ResolveActionPoint(const ThingToDo& action, uint32_t eventUid) {
  int32_t x;
  int32_t y;
  if (action.varX != 0) {
    x = VariableValue(action.varX);
    y = VariableValue(action.varY);
  } else if (action.x != 0) {
    x = action.x;
    y = action.y;
  } else if (const Item* item = ResolveActionItem(action.arg2, eventUid)) {
    x = item->X;
    y = item->Y;
  } else {
    x = 0;
    y = action.y;
  }
  // Masking x keeps a negative value's sign bits out of y. For x 300 and y 200 the result is
  // 0x00C8012C.
  return (static_cast<uint32_t>(x) & 0xFFFF) | (static_cast<uint32_t>(y) << 16);
}

int32_t ResolveActionAltitude(const ThingToDo& action, uint32_t eventUid) {
  if (action.varZ != 0) return VariableValue(action.varZ);
  // A literal altitude of 0 counts as unset and falls through to the item's altitude.
  if (action.z != 0) return action.z;
  if (const Item* item = ResolveActionItem(action.arg2, eventUid)) return item->Altitude;
  return -10000;
}

void ExecuteAction(ThingToDo* action, uint32_t eventUid) {
  if (!action) return;
  if (gExecuteDepth >= kActionMaxDepth) {
    DebugPrint("ExecuteAction: actions nested too deeply, action %d dropped\n", action->code);
    return;
  }
  // Nested calls keep counting on the outermost call's total, so the budget covers the whole tree
  // of actions.
  if (gExecuteDepth == 0) gChainActions = 0;
  if (++gChainActions > kChainActionBudget) {
    // Equality holds once per chain, at action 10001, so the message is not repeated for the rest.
    if (gChainActions == kChainActionBudget + 1)
      DebugPrint("ExecuteAction: too many actions in one chain, the rest dropped\n");
    return;
  }
  ++gExecuteDepth;
  // The event id is tested first; a trigger's code is not looked at.
  if (action->eventId != kNoTriggerEvent) {
    RunTrigger(*action, eventUid);
  } else if (!IsAssignedCode(action->code)) {
    DebugPrint("Unrecognized script action %d\n", action->code);
  } else if (IsVariableAction(action->code)) {
    ExecuteVariableAction(*action, eventUid);
  } else if (IsPresentationAction(action->code)) {
    ExecutePresentationAction(*action, eventUid);
  } else if (IsCreationAction(action->code)) {
    ExecuteCreationAction(*action, eventUid);
  } else if (IsUnitAction(action->code)) {
    ExecuteUnitAction(*action, eventUid);
  } else if (IsCargoAction(action->code)) {
    ExecuteCargoAction(*action, eventUid);
  } else if (IsMapAction(action->code)) {
    ExecuteMapAction(*action, eventUid);
  } else if (IsMoveAction(action->code)) {
    ExecuteMoveAction(*action, eventUid);
  }
  --gExecuteDepth;
}
