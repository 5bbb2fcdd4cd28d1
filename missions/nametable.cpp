/*
 * Keeps the names that scripts use for items, variables, events and macros in one growing array,
 * where an entry's index serves as its handle. Entries are appended and never removed singly, so
 * an index stays good until the table is cleared or loaded; an entry pointer does not, because
 * growing may move the array. Two maps speed up look-ups and the numbering of items with the same
 * name, and must be kept in step with the array. InitNameTable has to fill the first entries
 * before scripts add theirs. Saving and loading share one field order.
 */
#include "missions/nametable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "missions/event.h"
#include "missions/timers.h"
#include "missions/tokenizer.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"
#include "shell/savestream.h"
#include "shell/winmain.h"
#include "units/copter.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/weapon.h"
#include "world/item.h"
#include "world/map.h"
#include "world/mapview.h"

NameTableRecord NameTable;

namespace {

// Written first by SaveNameTable; LoadNameTable refuses a stream that does not start with it.
constexpr uint32_t kNameTableTag = 0x06660002;
constexpr size_t kItemNameChars = 63;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (LowerAscii(*a) != LowerAscii(*b)) return false;
  // Both texts must end together, so "cap" does not equal "captain".
  return *a == *b;
}

// The length excludes the terminator, which is added here. The copy comes from TrackedAlloc
// because FreeEntries gives it back with TrackedFree.
char* CopyName(const char* name, size_t length) {
  char* copy = static_cast<char*>(TrackedAlloc(length + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, name, length);
  copy[length] = '\0';
  return copy;
}

// An entry owns its name and its macro record, and both go with it; the array itself is left to
// the caller.
void FreeEntries(NameTableEntry* entries, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    TrackedFree(entries[i].name);
    FreeMacroRecord(entries[i].macro);
  }
}

// The first entry of each name ignoring case, so that look-ups and naming
// many items alike stay constant time.
std::unordered_map<std::string, int32_t> gFirstOfName;
// Per item base name, the first suffix number not known to be bound: every
// candidate below it is an item entry holding a uid. Dropped whenever an
// item entry lets go of its uid, since a lower candidate may then be free.
std::unordered_map<std::string, int64_t> gNextSuffix;

std::string LowerKey(const char* name) {
  std::string key(name);
  for (char& c : key) c = LowerAscii(c);
  return key;
}

// emplace keeps a key that is already there, so the lowest index wins as long as entries are
// indexed in ascending order.
void IndexEntry(int32_t index) { gFirstOfName.emplace(LowerKey(NameTable.entries[index].name), index); }

void RebuildIndex() {
  gFirstOfName.clear();
  // Hints gained from the old entries say nothing about the new ones.
  gNextSuffix.clear();
  for (int32_t i = 0; i < NameTable.count; ++i) IndexEntry(i);
}

// An item name with value 0 is only reserved: it waits for an item to take it.
bool BoundItem(const NameTableEntry& entry) { return entry.kind == kNameItem && entry.value != 0; }

// Appends the name exactly as given.
int32_t AppendEntry(const char* name, int32_t kind, int32_t value) {
  if (NameTable.count >= NameTable.capacity) {
    // Growth is by 10 entries, and this check stops the capacity from overflowing. The table's
    // pointer and capacity change only after the allocation has succeeded.
    if (NameTable.capacity > INT32_MAX - 10) return -1;
    int32_t capacity = NameTable.capacity + 10;
    auto* grown = static_cast<NameTableEntry*>(TrackedRealloc(
        NameTable.entries, static_cast<size_t>(capacity) * sizeof(NameTableEntry)));
    if (!grown) return -1;
    NameTable.entries = grown;
    NameTable.capacity = capacity;
  }
  char* copy = CopyName(name, std::strlen(name));
  if (!copy) return -1;
  // An event always gets a fresh id; the value passed in is ignored.
  if (kind == kNameEvent) value = NextEventId();
  // A new entry starts with a use count of 1, no list and no macro record. It is indexed before
  // the count goes up, so its index is the old count.
  NameTable.entries[NameTable.count] = {copy, kind, value, 1, 0, nullptr};
  IndexEntry(NameTable.count);
  return NameTable.count++;
}

int32_t FindNoCase(const char* name) {
  const auto found = gFirstOfName.find(LowerKey(name));
  return found == gFirstOfName.end() ? -1 : found->second;
}

}  // namespace

NameTableEntry* NameTableAt(int32_t index) {
  return index >= 0 && index < NameTable.count ? &NameTable.entries[index] : nullptr;
}

void ClearNameTable() {
  FreeEntries(NameTable.entries, NameTable.count);
  TrackedFree(NameTable.entries);
  NameTable = NameTableRecord{};
  RebuildIndex();
}

// The order is part of the contract. "all" must be entry 0, which other functions treat as no item
// and no variable, and "me" and "lastcreated" land at 5 and 6, where the fixed index constants
// have to find them.
void InitNameTable() {
  ClearNameTable();
  AddNameTableName("all", kNameItem, 100);
  AddNameTableName("green", kNameItem, 100);
  AddNameTableName("tan", kNameItem, 200);
  AddNameTableName("blue", kNameItem, 400);
  AddNameTableName("grey", kNameItem, 300);
  AddNameTableName("me", kNameItem, 0);
  AddNameTableName("lastcreated", kNameItem, 0);
  AddNameTableName("difficulty", kNameVariable, GameInfo.Difficulty);
  AddNameTableName("systemspeed", kNameVariable, FastMachine);
  AddNameTableName("numgreen", kNameVariable, 0);
}

// Does not look for an existing entry. A second entry of the same name is appended, but look-ups
// by name go on finding the first.
int32_t AddNameTableName(const char* name, int32_t kind, int32_t value) {
  if (!name) return -1;
  name = SubstituteIfLooping(name);
  if (kind < kNameEvent || kind > kNameMacro)
    ScriptMessage("AddNameTableName: invalid type; %s has type %d and uid %d\n", name, kind, value);
  return AppendEntry(name, kind, value);
}

int32_t FindNameTableName(const char* name) {
  if (!name) return -1;
  return FindNoCase(SubstituteIfLooping(name));
}

// Gives the id of the event with exactly this name, creating it if needed, or 0 on failure. Case
// matters here: if entry 7 is "Start" and entry 9 is "start", a request for "start" begins at 7,
// passes over it and takes 9.
int32_t GetEventId(const char* name) {
  if (!name) return 0;
  name = SubstituteIfLooping(name);
  // An exact match is never before the first match ignoring case.
  const int32_t first = FindNoCase(name);
  // Without any match ignoring case there can be no exact one, so the loop is skipped and the
  // event is appended.
  for (int32_t i = first < 0 ? NameTable.count : first; i < NameTable.count; ++i) {
    NameTableEntry& entry = NameTable.entries[i];
    if (std::strcmp(entry.name, name) != 0) continue;
    if (entry.kind == kNameEvent) {
      ++entry.useCount;
      return entry.value;
    }
    ScriptMessage("Line [%4d}: Duplicate name '%s' used for different types \n",
                  ScriptState.currentLine, name);
    return 0;
  }
  int32_t index = AppendEntry(name, kNameEvent, 0);
  return index < 0 ? 0 : NameTable.entries[index].value;
}

int32_t BindItemScriptName(const char* name, uint32_t uid) { return BindItemScriptNameUpTo(name, uid, kItemNameChars); }

// Three items named "Tank" get "tank", "tank_1" and "tank_2". Returns the index of the entry bound
// to the uid, or -1 for an empty name or when memory runs out.
int32_t BindItemScriptNameUpTo(const char* name, uint32_t uid, size_t maxChars) {
  if (!name || !*name) return -1;
  // Names are lower case and at most maxChars long; a suffix keeps its room
  // by cutting the name, never by running past the limit.
  maxChars = std::min(maxChars, kLongItemNameChars);
  char base[kLongItemNameChars + 1];
  const char* given = SubstituteIfLooping(name);
  size_t length = std::strlen(given);
  if (length > maxChars) length = maxChars;
  for (size_t i = 0; i < length; ++i) base[i] = LowerAscii(given[i]);
  base[length] = '\0';

  char candidate[kLongItemNameChars + 1];
  // Each entry matches at most one candidate, so one more try than there are
  // entries always finds a free name.
  int64_t& next = gNextSuffix[base];
  bool allBound = true;  // every candidate tried so far holds an item
  for (int64_t n = next; n <= NameTable.count + 1; ++n) {
    if (n == 0) {
      std::memcpy(candidate, base, length + 1);
    } else {
      char suffix[24];
      const int s = std::snprintf(suffix, sizeof suffix, "_%lld", static_cast<long long>(n));
      // With a limit of 63, a 63-character name and the suffix "_12", 60 characters of the name
      // are kept.
      const size_t keep = std::min(length, maxChars - static_cast<size_t>(s));
      std::memcpy(candidate, base, keep);
      std::memcpy(candidate + keep, suffix, static_cast<size_t>(s) + 1);
    }
    int32_t index = FindNoCase(candidate);
    if (index < 0) {
      index = AppendEntry(candidate, kNameItem, static_cast<int32_t>(uid));
      if (index < 0) return -1;
    } else if (NameTable.entries[index].value == 0) {
      // The name exists but holds no item, either because it was only declared or because its item
      // is gone, so it is taken over.
      NameTable.entries[index].value = static_cast<int32_t>(uid);
    } else {
      // The hint may pass only entries that hold an item. Another kind blocks the candidate now,
      // but SetVarValue can set a variable to 0 without clearing the hints, so the hint stops
      // before it for good.
      if (allBound && BoundItem(NameTable.entries[index])) next = n + 1;
      else allBound = false;
      continue;
    }
    if (allBound && BoundItem(NameTable.entries[index])) next = n + 1;
    return index;
  }
  return -1;
}

void SetItemScriptName(Item* item, const char* name) {
  if (!item || !name || !*name) return;
  // A name read back from a file may be as long as the reader's buffer.
  item->NameIndex = BindItemScriptNameUpTo(name, item->Uid, kLongItemNameChars);
  // Only a copter can be the player's captain: another kind with the name
  // keeps it as a plain name and leaves the camera alone.
  if (item->NameIndex >= 0 && IsCopter(item) && EqualNoCase(NameTable.entries[item->NameIndex].name, "captain")) {
    // Reached only when the bound name is exactly "captain". A second copter asking for it while
    // the first holds it becomes "captain_1" and does not get here.
    MapState.CameraTarget = {item->X, item->Y};
    MapState.CameraCentre = {item->X, item->Y};
    CopterAssignToPlayer(item);
  }
}

void SetItemNameValue(int32_t index, int32_t value) {
  NameTableEntry* entry = NameTableAt(index);
  if (!entry) return;
  entry->value = value;
  // Once tank_1 is given up, the search for "tank" has to start from the bottom again to find it.
  // All hints go, since the base name is not known here.
  if (value == 0) gNextSuffix.clear();
}

// Gives a uid, or 0 for no item. "me" and "lastcreated" do not use their stored value: one is the
// item of the event, the other the newest item, provided it still exists and is deployed. The army
// names yield their numbers from 100 to 400.
uint32_t ResolveScriptItem(int32_t index, uint32_t eventUid) {
  if (index <= 0 || index >= NameTable.count) return 0;
  if (index == kNameIndexMe) return eventUid;
  if (index == kNameIndexLastCreated) {
    const Item* item = ItemFromUid(LastCreatedItem);
    return item && !(item->Flags & kItemUndeployed) ? item->Uid : 0;
  }
  const NameTableEntry& entry = NameTable.entries[index];
  return entry.kind == kNameItem ? static_cast<uint32_t>(entry.value) : 0;
}

int SetVarValue(const char* name, int32_t value) {
  if (!name) return 0;
  name = SubstituteIfLooping(name);
  int32_t index = FindNoCase(name);
  // Index 0 is "all", an item name, so it is refused together with -1.
  if (index <= 0) {
    ScriptMessage("SetVarValue: bad variable name %s\n", name);
    return 0;
  }
  NameTableEntry& entry = NameTable.entries[index];
  if (entry.kind != kNameVariable) {
    ScriptMessage("SetVarValue: name %s is not a variable!\n", name);
    return 0;
  }
  entry.value = value;
  return 1;
}

// After the tag and the count, each entry is its name length, the name without terminator, then
// kind, value, use count and list index. LoadNameTable reads the same order, so both must change
// together. Macro records are not written.
int SaveNameTable(SaveStream* stream) {
  if (!WriteU32(stream, kNameTableTag) || !WriteU32(stream, static_cast<uint32_t>(NameTable.count)))
    return 0;
  for (int32_t i = 0; i < NameTable.count; ++i) {
    const NameTableEntry& e = NameTable.entries[i];
    const size_t length = std::strlen(e.name);
    if (!WriteU32(stream, static_cast<uint32_t>(length)) || !WriteBytes(stream, e.name, length) ||
        !WriteU32(stream, static_cast<uint32_t>(e.kind)) ||
        !WriteU32(stream, static_cast<uint32_t>(e.value)) ||
        !WriteU32(stream, static_cast<uint32_t>(e.useCount)) ||
        !WriteU32(stream, static_cast<uint32_t>(e.listIndex)))
      return 0;
  }
  return 1;
}

// Builds and checks all entries in a separate vector first. The live table is replaced only when
// nothing can fail any more, so a bad stream leaves it as it was.
int LoadNameTable(SaveStream* stream) {
  if (!ReadCheckU32(stream, kNameTableTag, __FILE__, __LINE__)) return 0;
  uint32_t count = 0;
  // Every entry takes at least 20 bytes, which bounds the count by the data.
  if (!ReadU32(stream, &count) || count > SaveStreamRemaining(stream) / 20) {
    DebugPrint("LoadNameTable: bad entry count %u\n", count);
    return 0;
  }
  std::vector<NameTableEntry> loaded;
  loaded.reserve(count);
  // Frees the names copied so far; the vector holds plain pointers and would not do it. An entry
  // joins the vector only after its name has been copied.
  auto fail = [&](const char* what, uint32_t i) {
    DebugPrint("LoadNameTable: %s in entry %u\n", what, i);
    FreeEntries(loaded.data(), static_cast<int32_t>(loaded.size()));
    return 0;
  };
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length = 0;
    if (!ReadU32(stream, &length) || length > SaveStreamRemaining(stream))
      return fail("bad name length", i);
    std::string text(length, '\0');
    if (!ReadBytes(stream, text.data(), length)) return fail("short name", i);
    // Names are handled as C strings, so "ab", NUL, "cd" would be read as just "ab" from here on.
    if (text.find('\0') != std::string::npos) return fail("NUL in name", i);
    uint32_t v[4];
    for (uint32_t& word : v)
      if (!ReadU32(stream, &word)) return fail("short entry", i);
    NameTableEntry entry{nullptr, static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]),
                         static_cast<int32_t>(v[2]), static_cast<int32_t>(v[3]), nullptr};
    if (entry.kind < kNameEvent || entry.kind > kNameMacro) return fail("bad kind", i);
    // Macro records never outlive the compilation.
    if (entry.kind == kNameMacro && entry.value != 0) return fail("macro with a value", i);
    if (entry.listIndex < 0 || static_cast<uint32_t>(entry.listIndex) >= count)
      return fail("list index outside the table", i);
    entry.name = CopyName(text.data(), length);
    if (!entry.name) return fail("out of memory", i);
    loaded.push_back(entry);
  }
  // A member names a LIST, which holds its own index: no chains, no cycles.
  for (uint32_t i = 0; i < count; ++i) {
    // List index 0 means no list, and an entry with its own index is a list itself. If entry 12
    // names 9, then entry 9 must hold 9.
    int32_t list = loaded[i].listIndex;
    if (list != 0 && static_cast<uint32_t>(list) != i && loaded[list].listIndex != list)
      return fail("list index not naming a list", i);
  }

  auto* entries = static_cast<NameTableEntry*>(
      count ? TrackedAlloc(static_cast<size_t>(count) * sizeof(NameTableEntry)) : nullptr);
  if (count && !entries) return fail("out of memory", count);
  // The copied entries take over the names; the vector then goes away without freeing them.
  if (count) std::memcpy(entries, loaded.data(), count * sizeof(NameTableEntry));
  // Frees the old entries, so it has to come before the new table is assigned.
  ClearNameTable();
  NameTable = {static_cast<int32_t>(count), static_cast<int32_t>(count), entries};
  RebuildIndex();

  // The settings of this run apply, not the saved ones.
  SetVarValue("difficulty", GameInfo.Difficulty);
  SetVarValue("systemspeed", FastMachine);
  return 1;
}
