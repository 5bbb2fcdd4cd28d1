#pragma once
#include <cstddef>
#include <cstdint>

struct Item;
struct MacroRecord;
struct SaveStream;

// The script name table: every name a mission uses (events, pads, items,
// variables, macros, lists), addressed by a stable index.

enum NameType : int32_t {
  kNameEvent = 0,
  kNamePad = 1,
  kNameItem = 2,
  kNameVariable = 3,
  kNameMacro = 4,
};

struct NameTableEntry {
  char* name;  // owned
  int32_t kind;
  int32_t value;     // event id, pad index, item uid, variable value
  int32_t useCount;  // a macro's argument count
  int32_t listIndex;  // the LIST the name belongs to (a LIST holds its own index), 0 none
  // A macro's record while the script is compiled. Held apart from value so
  // that nothing read from a saved game is ever taken for a pointer.
  MacroRecord* macro;
};

struct NameTableRecord {
  int32_t capacity;
  int32_t count;
  NameTableEntry* entries;
};
extern NameTableRecord NameTable;

// The predefined names, made in this order by InitNameTable.
enum : int32_t {
  kNameIndexAll = 0,
  kNameIndexGreen = 1,
  kNameIndexTan = 2,
  kNameIndexBlue = 3,
  kNameIndexGrey = 4,
  kNameIndexMe = 5,
  kNameIndexLastCreated = 6,
  kNameIndexDifficulty = 7,
  kNameIndexSystemSpeed = 8,
  kNameIndexNumGreen = 9,
};

// The entry of an index, null outside the table.
NameTableEntry* NameTableAt(int32_t index);

void InitNameTable();
void ClearNameTable();
// Appends an entry (use count 1, no list) and returns its index, -1 when out
// of memory. An event entry takes a fresh id as its value.
int32_t AddNameTableName(const char* name, int32_t kind, int32_t value);
// Index of the first entry of that name ignoring case, or -1.
int32_t FindNameTableName(const char* name);
// The id of a script event name (made when new), 0 when the name is used for
// another kind.
int32_t GetEventId(const char* name);
// Names an item: name, name_1, name_2, ... taking over an unbound entry.
void SetItemScriptName(Item* item, const char* name);
// The naming rule alone: binds the uid to the name (lower case, at most 63
// characters with any "_N" suffix) and returns the entry's index, -1 when
// there is no name or no memory. The caller's text is not changed.
int32_t BindItemScriptName(const char* name, uint32_t uid);
// Sets an entry's value. An item entry's value is changed only through this,
// so that a name let go of (value 0) is found free again by the naming rule.
void SetItemNameValue(int32_t index, int32_t value);
// The same for names of up to maxChars characters (at most
// kLongItemNameChars): names read back with an item from a file.
constexpr size_t kLongItemNameChars = 255;
int32_t BindItemScriptNameUpTo(const char* name, uint32_t uid, size_t maxChars);
// The uid a script name stands for at run time, 0 none.
uint32_t ResolveScriptItem(int32_t index, uint32_t eventUid);
// Sets a script variable by name; 0 (with a console message) when the name
// is missing or not a variable.
int SetVarValue(const char* name, int32_t value);

// The saved-game section; 1 on success. The loader keeps the live table
// unless the whole section is sound.
int SaveNameTable(SaveStream* stream);
int LoadNameTable(SaveStream* stream);
