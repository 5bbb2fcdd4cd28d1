#pragma once
#include <cstddef>
#include <cstdint>

#include "missions/testseam26.h"

struct SaveStream;
struct ThingToDo;

// Compound events: one per compiled IF statement, waiting on the event bus
// for its clauses in one of nine combinations, then running its actions.

struct EventClause {
  int32_t type;
  int32_t subject;   // exact, -1 any, or a negative class mask
  int32_t secondId;  // 0 any, a negative class mask, or exact
  int32_t seen;      // progress mark; for AllOfCancel pair k's armed flag is clause k's
};
static_assert(sizeof(EventClause) == 16);

enum CompoundKind : int32_t {
  kCompoundOneOf = 0,
  kCompoundAllOf = 1,
  kCompoundInOrder = 2,
  kCompoundCount = 3,
  kCompoundRepeat = 4,
  kCompoundTimeAbsolute = 5,
  kCompoundAllOfCancel = 6,
  kCompoundAllOfButNot = 7,
  kCompoundOneOfButNot = 8,
};
constexpr int32_t kCompoundKindCount = 9;

enum ActionOrder : int32_t {
  kActionOrderAll = 0,
  kActionOrderRandom = 1,
  kActionOrderSequential = 2,
  kActionOrderObjState = 3,
};

struct Compound {
  int32_t kind;
  int32_t n;  // COUNT / REPEAT n, TimeAbsolute ms
  int32_t clauseCount;
  EventClause* clauses;
  int32_t progress;
  int32_t testCount;
  TestClause* tests;
  int32_t actionCount;
  ThingToDo* actions;
  int32_t actionOrder;
  int32_t nextIndex;  // next action of a sequential block
  int32_t stateItem;  // ONOBJSTATE: name index of the object
  int32_t sourceLine;
  int32_t number;  // 1-based count of compounds linked; the listeners' tag
  Compound* next;
  // TIMEABSOLUTE: the Control id of its start event once raised, else 0. It
  // is saved (in the unused clause slot of the head) so that a resumed game
  // or a later mission part listens for that same event instead of
  // starting the compound again.
  int32_t startId;
};

extern Compound* CompoundList;
extern int32_t CompoundCount;

// The fixed respawn ids taken by EventSystemStart.
extern int32_t UnitRespawnId;
extern int32_t TrooperRespawnId;
extern int32_t ItemRedeployId;

// Building compounds (the IF parser). The add functions return 0 when out
// of memory or when the array would pass its limit.
constexpr int32_t kCompoundArrayMax = 100000;
Compound* NewCompound();
int CompoundAddClause(Compound* compound, int32_t type, int32_t subject, int32_t secondId);
// Takes over the action's text.
int CompoundAddAction(Compound* compound, const ThingToDo& action);
int CompoundAddTest(Compound* compound, const TestClause& test);
// Frees one compound that is in no list.
void FreeCompound(Compound* compound);
// Numbers the compound and pushes it at the head of the list.
void LinkCompound(Compound* compound, int32_t sourceLine);

void EventSystemStart();
// Raises the start events of the TIMEABSOLUTE compounds that EventSystemStart
// registered while events were off (the mission start calls it once events
// are on), so their time counts from the mission start.
void RaisePendingTimeAbsolute();
void EventSystemStop();
void ShutDownEventSystem();
void FreeCompounds();

void CompoundEventFired(int32_t type, int32_t subject, uint32_t objectUid, int32_t subjectMask,
                        int32_t secondId, uint32_t secondUid, int32_t secondMask, void* compound);
void SideWinCallback(int32_t type, int32_t subject, uint32_t objectUid, int32_t subjectMask,
                     int32_t secondId, uint32_t secondUid, int32_t secondMask, void* colour);
void TeamWinCallback(int32_t type, int32_t subject, uint32_t objectUid, int32_t subjectMask,
                     int32_t secondId, uint32_t secondUid, int32_t secondMask, void* colour);
void RespawnUnitCallback(int32_t type, int32_t subject, uint32_t objectUid, int32_t subjectMask,
                         int32_t secondId, uint32_t secondUid, int32_t secondMask, void* unused);
void RespawnTrooperCallback(int32_t type, int32_t subject, uint32_t objectUid, int32_t subjectMask,
                            int32_t secondId, uint32_t secondUid, int32_t secondMask, void* unused);
void RedeployItemCallback(int32_t type, int32_t subject, uint32_t objectUid, int32_t subjectMask,
                          int32_t secondId, uint32_t secondUid, int32_t secondMask, void* unused);

// Saved-game sections; 1 on success. A loader that fails leaves the live
// compounds and listeners as they were.
int SaveCompounds(SaveStream* stream);
int LoadCompounds(SaveStream* stream);
int SaveCompound(SaveStream* stream, const Compound* compound);
// Reads one record into a zeroed compound; 0 on a bad count or short data.
int LoadCompound(SaveStream* stream, Compound* compound);
int SaveListeners(SaveStream* stream);
int LoadListeners(SaveStream* stream);
