/*
 * Turns a mission script into name table entries and other script records, then starts the mission
 * by triggering its opening event. Loading has two passes: lines, with included files spliced in,
 * become tokens in one list, and a parser then walks that list with the cursor kept in
 * ScriptState, handing statements to their own parse functions. Those functions move the same
 * cursor, so each must leave it past what it consumed. A single line can also be run at once,
 * borrowing ScriptState and restoring it afterwards.
 */
#include "missions/script.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "missions/action.h"
#include "missions/blocks.h"
#include "missions/compound.h"
#include "missions/event.h"
#include "missions/executor.h"
#include "missions/keywordids.h"
#include "missions/nametable.h"
#include "missions/objscript.h"
#include "missions/pad.h"
#include "missions/tokenizer.h"
#include "platform/files.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"
#include "shell/gameframe.h"
#include "shell/savegame.h"
#include "shell/sprite.h"
#include "ui/dashboard.h"
#include "world/itemkind.h"
#include "world/object.h"

// Tells which kind of body is open, so that running out of tokens can be reported as the right
// missing brace.
int32_t ScriptBodyKind = kBodyNone;
TokenList MainTokenList = {0, 0, nullptr};

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Files read for one script so far; a file that includes itself several
// times would otherwise be read a number of times exponential in the depth.
int gFilesRead = 0;

// Appends the file's tokens to the list. Returns 0 only when this file itself cannot be opened; a
// refused or missing include prints a message and reading goes on. The line counter gains the
// lines of included files too.
int ReadScriptAt(const char* fileName, TokenList* list, int32_t* lineCounter, int depth) {
  FILE* file = plat::OpenFile(fileName, "r");
  if (!file) {
    DebugPrint("ReadScript: Could not open %s for reading.\n", fileName);
    return 0;
  }
  ++gFilesRead;
  char line[kScriptLineChars + 1];
  // Counts from 0 in each file, so tokens from an included file carry that file's own line
  // numbers.
  int32_t lineNumber = 0;
  while (plat::ReadLine(line, sizeof line, file)) {
    // Compared on a lower-case copy; the line itself keeps its quoted texts.
    std::string lower(line);
    for (char& c : lower) c = LowerAscii(c);
    // The word must open the line; an indented one goes to the tokenizer instead.
    if (lower.compare(0, 7, "include") == 0) {
      // For "INCLUDE  Foo.txt" begin is 9 and the name becomes "foo.txt", lower-cased like the
      // rest of the copy. Without a name it stays empty.
      size_t begin = lower.find_first_not_of(" \t", 7);
      size_t end = begin == std::string::npos ? begin : lower.find_first_of(" \t\r\n", begin);
      std::string name = begin == std::string::npos ? "" : lower.substr(begin, end - begin);
      // Includes stay in the mission's own folder and cannot nest for ever.
      if (gFilesRead >= kMaxIncludedFiles)
        ScriptMessage("Line [%4d]:  too many included files: %s\n", lineNumber, name.c_str());
      else if (depth + 1 >= kMaxIncludeDepth)
        ScriptMessage("Line [%4d]:  include nested too deeply: %s\n", lineNumber, name.c_str());
      else if (!plat::IsSafeName(name))
        ScriptMessage("Line [%4d]:  include name refused: %s\n", lineNumber, name.c_str());
      else
        ReadScriptAt(name.c_str(), list, lineCounter, depth + 1);
    } else {
      TokenizeLine(line, list, lineNumber);
    }
    ++lineNumber;
  }
  std::fclose(file);
  *lineCounter += lineNumber;
  return 1;
}

// Returns -2 when the keyword starts no statement, 0 when the statement failed, and another value
// when it was parsed.
int CallStatement(TokenList* list, int32_t id, int32_t* counter) {
  switch (id) {
    case kw::kPreloadsprite: return ParsePreloadSprite(list);
    case kw::kPad: return ParsePad(list);
    case kw::kVariable: return ParseVariable(list);
    case kw::kIf: return ParseIfStatement(list);
    case kw::kUntil: return ParseUntil(list, counter);
    case kw::kMacro: return ParseMacro(list);
    case kw::kExpand: return ParseExpand(list, counter);
    case kw::kList: return ParseList(list);
    case kw::kObject: return GenerateObjScriptFromTokens(list);
    default: return -2;  // not a statement
  }
}

bool InBody() { return ScriptState.untilActive || ScriptState.macroExpanding; }

}  // namespace

int ReadScript(const char* fileName, TokenList* list, int32_t* lineCounter) {
  gFilesRead = 0;
  return ReadScriptAt(fileName, list, lineCounter, 0);
}

// The result tells only whether the file opened; parse errors are reported but do not change it.
int LoadScript(const char* fileName, TokenList* list) {
  ScriptCompilerReset();
  ScriptState.tokens = list;
  ScriptBodyKind = kBodyNone;
  ResetBodyBudget();
  int32_t lines = 0;
  const int opened = ReadScript(fileName, list, &lines);
  int32_t compounds = 0;
  ParseScriptTokens(list, &compounds);
  DebugPrint("Script %s: lines: %d  tokens: %d  names: %d  compounds: %d\n", fileName, lines,
             list->count, NameTable.count, compounds);
  FreeTokenList(list);
  // Macro records are needed only while parsing. The entries themselves stay, so variables keep
  // their values, while a macro's value drops to 0.
  for (int32_t i = 0; i < NameTable.count; ++i) {
    NameTableEntry& entry = NameTable.entries[i];
    FreeMacroRecord(entry.macro);
    entry.macro = nullptr;
    if (entry.kind == kNameMacro) entry.value = 0;
  }
  ScriptState.tokens = nullptr;
  return opened;
}

int IsStatementStart(int32_t tokenType, int32_t id) {
  // A closing brace counts only while an until or macro body is being parsed.
  if (tokenType == kTokenControl) return id == kw::kRBrace && InBody();
  if (tokenType != kTokenReserved) return 0;
  switch (id) {
    case kw::kPreloadsprite:
    case kw::kPad:
    case kw::kIf:
    case kw::kVariable:
    case kw::kObject:
    case kw::kList:
    case kw::kUntil:
    case kw::kMacro:
    case kw::kInclude: return 1;
    default: return 0;
  }
}

// Returns 1 at the end of the tokens, -1 when a closing brace ends a body, and 0 when a body fails
// or is never closed.
int ParseScriptTokens(TokenList* list, int32_t* counter) {
  int32_t lastReported = -1;
  while (ScriptState.cursor >= 0 && ScriptState.cursor < list->count) {
    const ScriptToken& t = list->tokens[ScriptState.cursor];
    ScriptState.currentLine = t.line;
    if (t.type == kTokenReserved) {
      const int32_t start = ScriptState.cursor;
      const int32_t id = t.value;
      const int r = CallStatement(list, id, counter);
      if (r != -2) {
        if (id == kw::kIf && r == 1) ++*counter;
        if (r != 0) {
          ScriptState.keywordHint = 0;
          continue;
        }
        // A failed statement always moves on, so a keyword at the end of
        // the tokens cannot be parsed again and again.
        if (ScriptState.cursor <= start) ScriptState.cursor = start + 1;
        // A failure abandons the whole body, but at the top level parsing resumes, so one bad
        // statement does not lose the rest of the script.
        if (InBody()) return 0;
        continue;
      }
    }
    if (t.type == kTokenControl && t.value == kw::kRBrace && InBody()) {
      ++ScriptState.cursor;
      return -1;
    }
    if (t.line > lastReported) {
      if (ScriptState.keywordHint)
        ScriptMessage("Did you forget to use %s?\n", KeywordText(ScriptState.keywordHint));
      ScriptError("Unknown Initial Word: \n");
      lastReported = t.line;
      ScriptState.keywordHint = 0;
    }
    ++ScriptState.cursor;
    if (InBody()) return 0;
  }
  if (ScriptBodyKind == kBodyUntil) {
    ScriptError("Failed to find Closing Brace for Until\n");
    return 0;
  }
  if (ScriptBodyKind == kBodyMacro) {
    ScriptError("Failed to find Closing Brace for Macro Expansion\n");
    return 0;
  }
  return 1;
}

// Expects a new name and then an integer. The entry is added with 0 first and gets its value once
// the integer has been checked.
int ParseVariable(TokenList*) {
  if (!RequireNextToken("Unexpected end of script.\n")) return 0;
  const ScriptToken* t = CursorToken();
  if (t->type != kTokenString) {
    ScriptError("expected token of different type \n");
    return 0;
  }
  if (FindNameTableName(TokenText(t)) >= 0) {
    ScriptError("Duplicate variable name.\n");
    return 0;
  }
  const int32_t index = AddNameTableName(TokenText(t), kNameVariable, 0);
  if (index < 0 || !RequireNextToken("Unexpected end of script.\n")) return 0;
  t = CursorToken();
  if (t->type != kTokenInteger) {
    ScriptError("expected token of different type \n");
    return 0;
  }
  NameTable.entries[index].value = t->value;
  ++ScriptState.cursor;
  return 1;
}

int ParsePreloadSprite(TokenList*) {
  int32_t numbers[3];
  for (int32_t& n : numbers) {
    if (!RequireNextToken("Unexpected end of script.\n")) return 0;
    if (CursorToken()->type != kTokenInteger) {
      ScriptError("expected token of different type \n");
      return 0;
    }
    n = CursorToken()->value;
  }
  ++ScriptState.cursor;
  // The fourth number is optional. The null check covers a statement that ends the script.
  int32_t option = 4096;
  if (const ScriptToken* t = CursorToken(); t && t->type == kTokenInteger) {
    option = t->value;
    ++ScriptState.cursor;
  }
  GetSprite(numbers[0], numbers[1], numbers[2], static_cast<uint32_t>(option), 1);
  return 1;
}

void StartMissionScript() {
  ResetItemsForLoad();
  DashReset();
  // A part below 1 counts as 1, so part 0 looks for "startup1" and part 3 for "startup3".
  const int32_t part = GameInfo.MissionPart < 1 ? 1 : GameInfo.MissionPart;
  char name[32];
  std::snprintf(name, sizeof name, "startup%d", part);
  const int32_t id = GetEventId(name);
  if (id <= 0) {
    EventSystemStop();
  } else {
    // The event system is switched on before the startup event is triggered.
    GameInfo.EventSystemOn = 1;
    RaisePendingTimeAbsolute();
    EventTrigger(kEventControl, id, 0, 0, 0, 0, 0, 0, 1, 0);
  }
  // From the second mission on, single-player games are saved at the start, under a name such as
  // "Title_2.sav" with at most 40 characters of the title.
  if (GameInfo.MissionNumber >= 2 && GameInfo.NetworkMode == 0) {
    if (!GameInfo.PilotName[0])
      std::snprintf(GameInfo.PilotName, sizeof GameInfo.PilotName, "DELK_Team");
    char file[sizeof GameInfo.LastSaveName];
    std::snprintf(file, sizeof file, "%.40s_%d.sav", GameInfo.MissionTitle, part);
    SaveGame(file);
    std::snprintf(GameInfo.LastSaveName, sizeof GameInfo.LastSaveName, "%s", file);
  }
}

void RunScriptLine(const char* text) {
  if (!text) return;
  // ScriptState is shared, and below it points at a token list local to this function. Restoring
  // the copy lets an interrupted parse continue and leaves no pointer to that list.
  const ScriptCompilerState saved = ScriptState;
  TokenList tokens{};
  TokenizeLine(text, &tokens, 0);
  ScriptCompilerReset();
  ScriptState.tokens = &tokens;
  ThingToDo action;
  // The action is executed and freed only if the tokens formed one; the token list is freed either
  // way.
  if (ThingToDoFromTokens(&tokens, &action)) {
    ExecuteAction(&action, 0);
    FreeThingToDo(&action);
  }
  FreeTokenList(&tokens);
  ScriptState = saved;
}
