/*
 * Holds the mission script's compounds, each a set of event clauses, tests and actions, and runs
 * the actions when the right events have come. LinkCompound collects them in CompoundList,
 * RebuildListeners registers CompoundEventFired for their clauses, and that callback moves
 * progress and the seen flags on by the compound's kind until RunActionBlock is due. The rest
 * saves and loads this state. LoadCompounds clears all listeners and builds them anew, so
 * LoadListeners, which adds the pad and delayed ones, has to come after it.
 */
#include "missions/compound.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "missions/action.h"
#include "missions/event.h"
#include "missions/nametable.h"
#include "missions/pad.h"
#include "missions/timers.h"
#include "net/comm.h"
#include "shell/army.h"
#include "shell/audio.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"
#include "shell/savestream.h"
#include "shell/gameframe.h"
#include "units/VehParse.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/vehicle.h"
#include "units/goodies.h"
#include "units/weapon.h"
#include "world/item.h"
#include "world/itemkind.h"
#include "world/object.h"
#include "world/position.h"

// The newest compound is at the head. The list owns its compounds, while listeners and pending
// starts only point at them.
Compound* CompoundList = nullptr;
int32_t CompoundCount = 0;
// These three ids are drawn afresh by each RebuildListeners, so a respawn has to be raised with
// the current value.
int32_t UnitRespawnId = 0;
int32_t TrooperRespawnId = 0;
int32_t ItemRedeployId = 0;

namespace {

// Each section opens with its own tag, each record with kRecordTag, and kEndTag closes the
// section, so no record count is stored. The three entry tags say which layout follows in a
// listener record.
constexpr uint32_t kCompoundSectionTag = 0x06660003;
constexpr uint32_t kListenerSectionTag = 0x06660004;
constexpr uint32_t kRecordTag = 0x06660000;
constexpr uint32_t kEndTag = 0x06660001;
constexpr uint32_t kPadActivateEntry = 0x06670004;
constexpr uint32_t kPadDeactivateEntry = 0x06670005;
constexpr uint32_t kDelayedEventEntry = 0x06670006;
// Fourteen 32-bit values make 56 bytes; SaveCompound checks its array against this.
constexpr size_t kCompoundHeadSize = 56;

// A timed start that could not be raised while the listeners were being built. The compound
// pointer is borrowed, so these entries must go before the compounds are freed.
struct PendingStart {
  int32_t id;
  int32_t delayMs;
  Compound* compound;
};
std::vector<PendingStart> gPendingStarts;

// Grows an array by one element. Its room doubles (from 4) whenever the
// count reaches a power of two, so an IF of thousands of actions is built
// with as many copies as actions, not with a copy of the whole array for
// each; the room follows from the count, which is all a compound keeps.
template <typename T>
bool Append(T** array, int32_t* count, const T& value) {
  if (*count < 0 || *count >= kCompoundArrayMax) return false;
  const int32_t n = *count;
  // The room goes 4, 8, 16: counts 0, 4 and 8 allocate, 5 to 7 just store. Since the room is
  // worked out from the count, arrays must be grown through this function alone; one allocated
  // elsewhere with exactly 5 elements would be written past its end by the next call.
  if (n == 0 || (n >= 4 && (n & (n - 1)) == 0)) {
    const size_t room = n == 0 ? 4 : static_cast<size_t>(n) * 2;
    auto* grown = static_cast<T*>(TrackedRealloc(*array, room * sizeof(T)));
    // The array pointer and count are still the old ones here, so the compound stays usable and
    // can be freed.
    if (!grown) return false;
    *array = grown;
  }
  (*array)[n] = value;
  ++*count;
  return true;
}

// The tests are judged at the moment the events are complete, for the object that raised the last
// one.
void TestAndRun(Compound* c, uint32_t uid) {
  if (TestClausesHold(c, uid)) RunActionBlock(c, uid);
}

// The flags and progress are reset together because progress counts the flags that are set.
void ClearSeen(Compound* c) {
  for (int32_t i = 0; i < c->clauseCount; ++i) c->clauses[i].seen = 0;
  c->progress = 0;
}

bool IsNetworkClient() { return GameInfo.NetworkMode != 0 && !IsNetHost(); }

int WriteI32(SaveStream* s, int32_t v) { return WriteU32(s, static_cast<uint32_t>(v)); }
int ReadI32(SaveStream* s, int32_t* v) {
  uint32_t u;
  if (!ReadU32(s, &u)) return 0;
  *v = static_cast<int32_t>(u);
  return 1;
}

// A count read from a file: not negative, within the limit, and its records
// can still be in the stream.
bool CountFits(const SaveStream* s, int32_t count, size_t recordSize) {
  // The sign is tested before the cast, since -1 would otherwise turn into a huge size. The
  // product is only a lower bound for actions, whose texts come on top of the fixed record.
  return count >= 0 && count <= kCompoundArrayMax &&
         static_cast<size_t>(count) * recordSize <= SaveStreamRemaining(s);
}

void FreeList(Compound* head) {
  while (head) {
    // The link is read before the compound that holds it is freed.
    Compound* next = head->next;
    FreeCompound(head);
    head = next;
  }
}

}  // namespace

// Zeroed memory matters here: Append and FreeCompound take null arrays and zero counts as an empty
// compound.
Compound* NewCompound() { return static_cast<Compound*>(TrackedCalloc(1, sizeof(Compound))); }

int CompoundAddClause(Compound* c, int32_t type, int32_t subject, int32_t secondId) {
  return Append(&c->clauses, &c->clauseCount, EventClause{type, subject, secondId, 0});
}

// On success the compound owns the action's text and FreeCompound releases it. On failure the text
// still belongs to the caller.
int CompoundAddAction(Compound* c, const ThingToDo& action) {
  return Append(&c->actions, &c->actionCount, action);
}

int CompoundAddTest(Compound* c, const TestClause& test) {
  return Append(&c->tests, &c->testCount, test);
}

// Accepts null and half-built compounds, as the counts cover only what was appended. It does not
// unlink the compound from CompoundList.
void FreeCompound(Compound* c) {
  if (!c) return;
  for (int32_t i = 0; i < c->actionCount; ++i) FreeThingToDo(&c->actions[i]);
  TrackedFree(c->actions);
  TrackedFree(c->clauses);
  TrackedFree(c->tests);
  TrackedFree(c);
}

// Puts the compound at the head, so the list runs from newest to oldest, and numbers it from the
// running count.
void LinkCompound(Compound* c, int32_t sourceLine) {
  c->sourceLine = sourceLine;
  c->next = CompoundList;
  CompoundList = c;
  c->number = ++CompoundCount;
}

void FreeCompounds() {
  // Pending starts point into the compounds, so they are dropped first.
  gPendingStarts.clear();
  FreeList(CompoundList);
  CompoundList = nullptr;
}

namespace {

// The id of a win event's name. Rebuilding the listeners of a loaded game
// finds the name the loaded table holds without counting a use: a resumed
// game's table is the saved one.
int32_t WinEventId(const char* name, bool counting) {
  if (!counting)
    for (int32_t i = 0; i < NameTable.count; ++i)
      if (NameTable.entries[i].kind == kNameEvent && std::strcmp(NameTable.entries[i].name, name) == 0)
        return NameTable.entries[i].value;
  return GetEventId(name);
}

// Starts from no listeners at all, then registers the win events, the three respawn events and
// finally the compounds. It can therefore be called again without registering anything twice.
void RebuildListeners(bool counting) {
  EventClearListeners();
  gPendingStarts.clear();
  static const char* const kWins[4] = {"greenwins", "tanwins", "bluewins", "greywins"};
  static const char* const kTeamWins[4] = {"greenteamwins", "tanteamwins", "blueteamwins",
                                           "greyteamwins"};
  // The index itself travels in the pointer argument and SideWinCallback turns it back into a
  // number; nothing is pointed at.
  for (intptr_t i = 0; i < 4; ++i)
    EventAddListener(kEventControl, WinEventId(kWins[i], counting), 0, SideWinCallback,
                     reinterpret_cast<void*>(i), 0, 0);
  for (intptr_t i = 0; i < 4; ++i)
    EventAddListener(kEventControl, WinEventId(kTeamWins[i], counting), 0, TeamWinCallback,
                     reinterpret_cast<void*>(i), 0, 0);
  UnitRespawnId = NextEventId();
  TrooperRespawnId = NextEventId();
  ItemRedeployId = NextEventId();
  EventAddListener(kEventControl, UnitRespawnId, 0, RespawnUnitCallback, nullptr, 0, 0);
  EventAddListener(kEventControl, TrooperRespawnId, 0, RespawnTrooperCallback, nullptr, 0, 0);
  EventAddListener(kEventControl, ItemRedeployId, 0, RedeployItemCallback, nullptr, 0, 0);

  for (Compound* c = CompoundList; c; c = c->next) {
    // A compound of this kind waits for an event id of its own, raised after n milliseconds,
    // rather than for its clauses.
    if (c->kind == kCompoundTimeAbsolute) {
      // A started compound keeps its saved id and is not triggered again, which would start its
      // delay over.
      if (c->startId != 0) {
        // Started already: its event may still be queued.
        EventAddListener(kEventControl, c->startId, 0, CompoundEventFired, c, 0, 0);
        continue;
      }
      const int32_t id = NextEventId();
      EventAddListener(kEventControl, id, 0, CompoundEventFired, c, 0, 0);
      // A network client does not raise the event itself. startId is set only when the trigger
      // succeeds, so after a failure the compound still counts as not started.
      if (!IsNetworkClient() && GameInfo.EventSystemOn && GameInfo.MenuState != 45) {
        if (EventTrigger(kEventControl, id, 0, 0, 0, 0, 0, c->n, 1, 0)) c->startId = id;
      } else {
        // The listener is already in place; only the trigger waits for RaisePendingTimeAbsolute.
        gPendingStarts.push_back({id, c->n, c});
      }
      continue;
    }
    // There is one registration for each clause, all with the same callback, so CompoundEventFired
    // has to work out which clause an event belongs to.
    for (int32_t i = 0; i < c->clauseCount; ++i)
      EventAddListener(c->clauses[i].type, c->clauses[i].subject, c->clauses[i].secondId,
                       CompoundEventFired, c, 0, c->number);
  }
}

}  // namespace

void EventSystemStart() { RebuildListeners(true); }

void RaisePendingTimeAbsolute() {
  std::vector<PendingStart> starts;
  // The swap empties the shared list before anything is triggered, so a rebuild or a second call
  // meanwhile does not disturb the loop or raise an entry twice.
  starts.swap(gPendingStarts);
  for (const PendingStart& p : starts) {
    if (EventTrigger(kEventControl, p.id, 0, 0, 0, 0, 0, p.delayMs, 1, 0)) p.compound->startId = p.id;
  }
}

// Only switches the system off and forgets the last created item; compounds and listeners stay in
// place.
void EventSystemStop() {
  GameInfo.EventSystemOn = 0;
  LastCreatedItem = 0;
}

void ShutDownEventSystem() {
  EventSystemStop();
  gPendingStarts.clear();
  ClearNameTable();
  // Listeners hold compound pointers until EventClearListeners has run, so no event may be fired
  // between these two steps.
  FreeCompounds();
  EventClearListeners();
  ProfileResetCounters();
}

// Finds the clause the event matches, then advances the compound by its kind. The seen flags and
// progress are the only memory between calls, and both are saved with the game.
void CompoundEventFired(int32_t type, int32_t subject, uint32_t objectUid, int32_t subjectMask,
                        int32_t secondId, uint32_t, int32_t secondMask, void* argument) {
  Compound* c = static_cast<Compound*>(argument);
  int32_t m = -1;
  // The loop does not stop at a match, so m is the last matching clause: if clauses 0 and 2 both
  // fit, m is 2.
  for (int32_t i = 0; i < c->clauseCount; ++i) {
    const EventClause& k = c->clauses[i];
    if (k.type == type &&
        EventMatches(k.subject, k.secondId, subject, subjectMask, secondId, secondMask))
      m = i;
  }
  // A timed compound is called through its own id and so may match no clause. Its case below does
  // not use m; the others index with it and need it to be valid.
  if (m < 0 && c->kind != kCompoundTimeAbsolute) {
    DebugPrint("ERROR: a compound event got called for an event it didn't care about\n");
    return;
  }
  const int32_t last = c->clauseCount - 1;
  switch (c->kind) {
    case kCompoundOneOf:
    case kCompoundTimeAbsolute: TestAndRun(c, objectUid); break;
    case kCompoundAllOf:
      // The same clause counts once however often its event comes.
      if (!c->clauses[m].seen) {
        c->clauses[m].seen = 1;
        ++c->progress;
      }
      // If the tests fail, progress stays full, so each later matching event tries them again. The
      // reset comes before the actions so that events they raise count towards the next round.
      if (c->progress == c->clauseCount && TestClausesHold(c, objectUid)) {
        ClearSeen(c);
        RunActionBlock(c, objectUid);
      }
      break;
    case kCompoundInOrder:
      // An event out of turn is ignored and does not set the sequence back. With progress 1,
      // clause 2 changes nothing and clause 1 moves progress to 2.
      if (m != c->progress) break;
      c->progress = m + 1;
      if (c->progress == c->clauseCount) {
        // The sequence starts over whether or not the tests then hold.
        c->progress = 0;
        TestAndRun(c, objectUid);
      }
      break;
    case kCompoundCount:
      // Waits for n different clauses. The flags are not cleared afterwards and progress only
      // rises, so it equals n once and the actions run once.
      if (c->clauses[m].seen) break;
      c->clauses[m].seen = 1;
      if (++c->progress == c->n) RunActionBlock(c, objectUid);
      break;
    // Each matching event counts here, repeats of one clause included. With n at 3, the third
    // event runs the actions, the fourth moves progress to 4 and later ones change nothing.
    case kCompoundRepeat:
      // Held at N + 1 once reached, so the counter never wraps.
      if (c->progress <= c->n && ++c->progress == c->n) RunActionBlock(c, objectUid);
      break;
    case kCompoundAllOfCancel: {
      // Clauses come in pairs, an even one that sets and the odd one after it that cancels. The
      // state of pair m / 2 is kept in the seen flag of the clause with that index: of 6 clauses,
      // clause 5 cancels pair 2, whose flag is in clauses[2].
      EventClause& pair = c->clauses[m / 2];
      if (m % 2 == 1) {
        if (pair.seen) {
          pair.seen = 0;
          --c->progress;
        }
        break;
      }
      if (!pair.seen) {
        pair.seen = 1;
        ++c->progress;
      }
      // With 6 clauses, 3 set pairs are complete. Nothing is reset, so while all pairs hold, a
      // further setting event tests and runs again.
      if (c->progress == c->clauseCount / 2) TestAndRun(c, objectUid);
      break;
    }
    case kCompoundAllOfButNot:
      // The last clause is the forbidden one. Its flag is cleared only on the path that needs it
      // unset, so once its event has come the compound no longer runs.
      if (m == last) {
        c->clauses[m].seen = 1;
        break;
      }
      if (!c->clauses[m].seen) {
        c->clauses[m].seen = 1;
        ++c->progress;
      }
      // Progress leaves the forbidden clause out: with 4 clauses, 3 are needed.
      if (c->progress == c->clauseCount - 1 && !c->clauses[last].seen &&
          TestClausesHold(c, objectUid)) {
        ClearSeen(c);
        RunActionBlock(c, objectUid);
      }
      break;
    case kCompoundOneOfButNot:
      // Once the last clause has been seen, this case never runs the actions again, because it has
      // no step that clears the flag.
      if (m == last) {
        c->clauses[m].seen = 1;
        break;
      }
      if (!c->clauses[last].seen) TestAndRun(c, objectUid);
      break;
    default: break;
  }
}

void SideWinCallback(int32_t, int32_t, uint32_t, int32_t, int32_t, uint32_t, int32_t,
                     void* colour) {
  // The argument is the index from 0 to 3 given at registration. The final 0 marks a win by one
  // side, where TeamWinCallback passes 1.
  SetMissionResult(static_cast<int>(reinterpret_cast<intptr_t>(colour)), 0);
}

void TeamWinCallback(int32_t, int32_t, uint32_t, int32_t, int32_t, uint32_t, int32_t,
                     void* colour) {
  SetMissionResult(static_cast<int>(reinterpret_cast<intptr_t>(colour)), 1);
}

void RespawnUnitCallback(int32_t, int32_t, uint32_t uid, int32_t, int32_t, uint32_t, int32_t,
                         void*) {
  Item* unit = ItemFromUid(uid);
  if (!unit || !IsUnit(unit)) return;
  const uint32_t start = UnitStartPosition(unit);
  // An autonomous trooper whose start cell is too blocked is not deployed, and nothing here tries
  // again later.
  if (IsTrooper(unit) && UnitIsAutonomous(unit) && TrooperCellBlocked(nullptr, start, start) >= 15)
    return;
  unit->Facing = UnitStartFacing(unit);
  ItemDeploy(unit, start, 1, 0, -10000, -1);
  // Only the local player's own units make the sound. The packed start point is split into its two
  // 16-bit halves for it.
  if (unit->Army == LocalArmy)
    PlaySound("mp_pop.wav", 0, 0, static_cast<int16_t>(start & 0xFFFF),
              static_cast<int16_t>(start >> 16), 3, 1, 0, 0);
}

void RespawnTrooperCallback(int32_t, int32_t, uint32_t uid, int32_t, int32_t, uint32_t, int32_t,
                            void*) {
  Item* dead = ItemFromUid(uid);
  if (!dead || !IsTrooper(dead)) return;
  // A new trooper is made at the place, facing and army of the dead one, whose own item is not
  // altered here.
  Item* zombie = CreateTrooper("", dead->X, dead->Y, GetArmyColor(dead->Army), dead->Army, 0, 0, 0,
                               1, dead->Facing, 0, 0, 0, -10000);
  if (!zombie) return;
  TrooperSetZombie(zombie);
  UnitSetAutonomous(zombie, 1);
  // Remembered so that whatever restores the zombie's mode later finds the
  // one it was made with, not a stale one.
  if (Unit* u = AsUnit(zombie)) u->SavedAiMode = u->AiMode;
  // This has to follow the copy above; the other way round, SavedAiMode would hold 0.
  UnitSetAiMode(zombie, 0);
  ItemShow(zombie, 1);
}

void RedeployItemCallback(int32_t, int32_t, uint32_t uid, int32_t, int32_t, uint32_t, int32_t,
                          void*) {
  if (Item* item = ItemFromUid(uid))
    ItemDeploy(item, PackPoint(item->X, item->Y), 0, 0, -10000, -1);
}

// ---------------------------------------------------------------------------
// Saved-game sections.

int SaveCompound(SaveStream* s, const Compound* c) {
  // LoadCompound reads these by position, so the order is part of the file format. The fourth
  // value is the start id for timed compounds and otherwise just says whether clauses exist. The
  // loader ignores such flags and goes by the counts.
  const int32_t head[14] = {c->kind,
                            c->n,
                            c->clauseCount,
                            c->kind == kCompoundTimeAbsolute ? c->startId : c->clauses != nullptr,
                            c->progress,
                            c->testCount,
                            c->tests != nullptr,
                            c->actionCount,
                            c->actions != nullptr,
                            c->actionOrder,
                            c->nextIndex,
                            c->stateItem,
                            c->sourceLine,
                            c->number};
  static_assert(sizeof head == kCompoundHeadSize);
  int ok = 1;
  // The results are joined with &, so later writes are still tried after a failure. This needs
  // each write to return exactly 0 or 1.
  for (int32_t v : head) ok &= WriteI32(s, v);
  for (int32_t i = 0; i < c->clauseCount; ++i) {
    const EventClause& k = c->clauses[i];
    ok &= WriteI32(s, k.type) & WriteI32(s, k.subject) & WriteI32(s, k.secondId) &
          WriteI32(s, k.seen);
  }
  // A text follows its fixed record as a length byte and the characters without a terminator, so
  // five letters take six bytes. The record itself tells the loader whether a text follows.
  for (int32_t i = 0; i < c->actionCount; ++i) {
    uint8_t record[kThingToDoSize];
    ThingToDoWrite(c->actions[i], record);
    ok &= WriteBytes(s, record, sizeof record);
    if (const char* text = c->actions[i].text) {
      // The compiler refuses longer texts; cut here too so the section
      // always stays aligned.
      size_t n = std::strlen(text);
      if (n > kActionTextMax) n = kActionTextMax;
      // The cast keeps the whole length only as long as kActionTextMax is no more than 255.
      const uint8_t length = static_cast<uint8_t>(n);
      ok &= WriteBytes(s, &length, 1) & WriteBytes(s, text, n);
    }
  }
  for (int32_t i = 0; i < c->testCount; ++i) {
    const TestClause& t = c->tests[i];
    for (int32_t v : {t.kindA, t.firstA, t.secondA, t.kindB, t.firstB, t.secondB, t.comparison})
      ok &= WriteI32(s, v);
  }
  return ok;
}

int SaveCompounds(SaveStream* s) {
  std::vector<const Compound*> order;
  for (const Compound* c = CompoundList; c; c = c->next) order.push_back(c);
  int ok = WriteU32(s, kCompoundSectionTag);
  // Written oldest first, because the loader puts each record at the head. Compounds linked as A,
  // B, C stand as C, B, A, are saved as A, B, C and load as C, B, A again.
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    ok &= WriteU32(s, kRecordTag) & SaveCompound(s, *it);
  return ok & WriteU32(s, kEndTag);
}

// Fills a zeroed compound and returns 0 at the first bad value. What has been appended by then
// stays in c for the caller to free.
int LoadCompound(SaveStream* s, Compound* c) {
  int32_t head[14];
  for (int32_t& v : head)
    if (!ReadI32(s, &v)) return 0;
  c->kind = head[0];
  c->n = head[1];
  // The stored counts are kept in locals and the compound's own counts grow with each Append. Set
  // directly, they would make FreeCompound walk entries that were never read.
  const int32_t clauseCount = head[2];
  c->progress = head[4];
  const int32_t testCount = head[5];
  const int32_t actionCount = head[7];
  c->actionOrder = head[9];
  c->nextIndex = head[10];
  c->stateItem = head[11];
  c->sourceLine = head[12];
  c->number = head[13];
  if (c->kind == kCompoundTimeAbsolute) c->startId = head[3];
  // The kind and action order steer later switches, so values out of range reject the whole
  // record.
  if (c->kind < 0 || c->kind >= kCompoundKindCount) return 0;
  if (c->actionOrder < kActionOrderAll || c->actionOrder > kActionOrderObjState) return 0;
  if (!CountFits(s, clauseCount, sizeof(EventClause))) return 0;
  for (int32_t i = 0; i < clauseCount; ++i) {
    EventClause k;
    if (!ReadI32(s, &k.type) || !ReadI32(s, &k.subject) || !ReadI32(s, &k.secondId) ||
        !ReadI32(s, &k.seen))
      return 0;
    // Listener lists are indexed by event type, so a type out of range must not get through.
    if (k.type < 0 || k.type >= kEventTypeCount) return 0;
    if (!Append(&c->clauses, &c->clauseCount, k)) return 0;
  }
  if (!CountFits(s, actionCount, kThingToDoSize)) return 0;
  for (int32_t i = 0; i < actionCount; ++i) {
    uint8_t record[kThingToDoSize];
    if (!ReadBytes(s, record, sizeof record)) return 0;
    ThingToDo action;
    int hasText = 0;
    ThingToDoRead(record, &action, &hasText);
    if (hasText) {
      uint8_t length;
      if (!ReadBytes(s, &length, 1)) return 0;
      // The extra byte is for the terminator, which the file does not store.
      action.text = static_cast<char*>(TrackedAlloc(length + 1u));
      if (!action.text) return 0;
      if (!ReadBytes(s, action.text, length)) {
        // Until Append succeeds the text belongs to this local action, not to the compound, so it
        // has to be freed here.
        FreeThingToDo(&action);
        return 0;
      }
      action.text[length] = '\0';
    }
    if (!Append(&c->actions, &c->actionCount, action)) {
      FreeThingToDo(&action);
      return 0;
    }
  }
  if (!CountFits(s, testCount, sizeof(TestClause))) return 0;
  for (int32_t i = 0; i < testCount; ++i) {
    TestClause t;
    for (int32_t* v :
         {&t.kindA, &t.firstA, &t.secondA, &t.kindB, &t.firstB, &t.secondB, &t.comparison})
      if (!ReadI32(s, v)) return 0;
    if (!Append(&c->tests, &c->testCount, t)) return 0;
  }
  return 1;
}

// Reads the whole section into a list of its own and replaces the current compounds only when the
// end tag has come. On failure the running mission's compounds are untouched.
int LoadCompounds(SaveStream* s) {
  if (!ReadCheckU32(s, kCompoundSectionTag, __FILE__, __LINE__)) return 0;
  Compound* loaded = nullptr;
  for (;;) {
    uint32_t tag;
    if (!ReadU32(s, &tag) || (tag != kRecordTag && tag != kEndTag)) {
      FreeList(loaded);
      return 0;
    }
    if (tag == kEndTag) break;
    Compound* c = NewCompound();
    if (!c || !LoadCompound(s, c)) {
      // The compound just read is not in the loaded list yet, so it is freed separately; it is
      // null if its allocation failed.
      FreeCompound(c);
      FreeList(loaded);
      return 0;
    }
    c->next = loaded;
    loaded = c;
  }
  FreeCompounds();
  // The list has to be in place first, since RebuildListeners walks CompoundList.
  CompoundList = loaded;
  RebuildListeners(false);
  return 1;
}

// Saves only pad switches still to come and delayed events. Compound, win and respawn listeners
// are left out because RebuildListeners makes them again.
int SaveListeners(SaveStream* s) {
  int ok = WriteU32(s, kListenerSectionTag);
  for (int32_t type = 0; type < kEventTypeCount; ++type) {
    for (const EventListener* node = EventListenerLists[type]; node; node = node->next) {
      if (node->removed) continue;
      for (const EventCallback* cb = node->callbacks; cb; cb = cb->next) {
        const bool padOn = cb->function == PadActivateLater;
        if ((padOn || cb->function == PadDeactivateLater) && cb->argument) {
          // The pad is stored as its index in PadTable, as a pointer would mean nothing after
          // loading.
          const auto index = static_cast<const PadRecord*>(cb->argument) - PadTable;
          ok &= WriteU32(s, kRecordTag) & WriteI32(s, type) & WriteI32(s, node->subject) &
                WriteU32(s, padOn ? kPadActivateEntry : kPadDeactivateEntry) &
                WriteU32(s, static_cast<uint32_t>(index));
        } else if (cb->function == EventCallbackFire && cb->argument) {
          // The event's fields are written out in place of the pointer, and LoadListeners
          // allocates a new DelayedEvent from them.
          const auto* d = static_cast<const DelayedEvent*>(cb->argument);
          ok &= WriteU32(s, kRecordTag) & WriteI32(s, type) & WriteI32(s, node->subject) &
                WriteU32(s, kDelayedEventEntry) & WriteI32(s, d->type) & WriteI32(s, d->subject) &
                WriteU32(s, d->objectUid) & WriteI32(s, d->removeFlag);
        }
      }
    }
  }
  return ok & WriteU32(s, kEndTag);
}

// Reads and checks all entries before registering the first, so a bad section leaves pads and
// listeners as they were.
int LoadListeners(SaveStream* s) {
  if (!ReadCheckU32(s, kListenerSectionTag, __FILE__, __LINE__)) return 0;
  struct Entry {
    int32_t subject;
    uint32_t kind;
    uint32_t pad;
    DelayedEvent delayed;
  };
  std::vector<Entry> entries;
  for (;;) {
    uint32_t tag;
    if (!ReadU32(s, &tag) || (tag != kRecordTag && tag != kEndTag)) return 0;
    if (tag == kEndTag) break;
    Entry e{};
    // The type is read to keep the stream aligned; the kind of entry decides which type it is
    // registered under.
    int32_t storedType;
    if (!ReadI32(s, &storedType) || !ReadI32(s, &e.subject) || !ReadU32(s, &e.kind)) return 0;
    if (e.kind == kPadActivateEntry || e.kind == kPadDeactivateEntry) {
      // The index is used on PadTable later without another check, so it must be within the table
      // here.
      if (!ReadU32(s, &e.pad) || e.pad >= static_cast<uint32_t>(kPadTableSize)) return 0;
    } else if (e.kind == kDelayedEventEntry) {
      DelayedEvent& d = e.delayed;
      if (!ReadI32(s, &d.type) || !ReadI32(s, &d.subject) || !ReadU32(s, &d.objectUid) ||
          !ReadI32(s, &d.removeFlag))
        return 0;
    } else {
      return 0;
    }
    entries.push_back(e);
  }
  // Registered last entry first: each registration goes to the head of its
  // list, so the saved order of nodes and callbacks comes back as it was.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const Entry& e = *it;
    if (e.kind == kDelayedEventEntry) {
      auto* d = static_cast<DelayedEvent*>(TrackedAlloc(sizeof(DelayedEvent)));
      // When memory runs out only this entry is lost, and the rest are still registered.
      if (!d) continue;
      *d = e.delayed;
      // Once registered, the listener holds the pointer. If registration fails nothing else refers
      // to it, so it is freed at once.
      if (!EventAddListener(kEventTimer, e.subject, 0, EventCallbackFire, d, 1, 0)) TrackedFree(d);
      continue;
    }
    PadRecord* pad = &PadTable[e.pad];
    if (e.kind == kPadActivateEntry) {
      // The pad has to remember the same id its listener waits for, so both are restored together.
      pad->pendingActivationId = e.subject;
      EventAddListener(kEventControl, e.subject, 0, PadActivateLater, pad, 0, 0);
    } else {
      pad->pendingDeactivationId = e.subject;
      EventAddListener(kEventControl, e.subject, 0, PadDeactivateLater, pad, 0, 0);
    }
  }
  return 1;
}
