#pragma once
// The player's selection of local units (the controlled unit first) and the
// leaders of the twelve numbered groups, with their saved sections.
#include <cstdint>

struct Item;
struct UidList;
struct SaveStream;

constexpr int kMaxSelection = 64;
constexpr int kGroupCount = 12;

extern UidList UnitSelection;
extern uint32_t GroupLeaders[kGroupCount];

int SelectionAdd(Item* unit, int rechoose);
void SelectionRemove(Item* unit, int rechoose);
void SelectionClear();
void SelectionPrune();
// The pruned member uids; count written.
const uint32_t* SelectionGet(int* count);
int SelectionChooseLeader(Item* preferred);
void SelectionReleaseUnit(Item* unit);
void SelectionFree();
// 1 on success; a refused section loads nothing.
int SaveSelection(SaveStream* stream);
int LoadSelection(SaveStream* stream);

void GroupAssign(int group, Item* unit);
int GroupSetLeader(int group, Item* unit);
void ClearGroupLeaders();
int SaveGroupLeaders(SaveStream* stream);
int LoadGroupLeaders(SaveStream* stream);
