/*
 * Compiles the block constructs of a mission script: if statements, lists, until loops, and macro
 * definitions and expansions. The parsers share ScriptState.cursor; each starts on its construct's
 * keyword and steps past it first. An if becomes a Compound that is linked only once it is
 * complete, and a list marks name table entries or world items. Loops and expansions send the same
 * body tokens through ParseScriptTokens again, so a macro must be defined before it is expanded.
 * Two file-level counters bound that repeated work, and ResetBodyBudget clears them.
 */
#include "missions/blocks.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "missions/action.h"
#include "missions/compound.h"
#include "missions/descriptor.h"
#include "missions/keywordids.h"
#include "missions/nametable.h"
#include "missions/script.h"
#include "missions/tokenizer.h"
#include "shell/memory.h"
#include "world/item.h"
#include "world/object.h"

namespace {

// Until passes and macro expansions draw on this one count, and finishing a body gives nothing
// back. A loop of 10 passes with one expansion in its body uses 20.
int32_t gBodyRuns = 0;
// Expansions open at this moment; ParseExpand raises it before a body and lowers it after, whether
// or not the body compiled.
int gMacroNesting = 0;

// Accepts null, so the result of CursorToken() can be tested directly even at the end of the list.
bool IsReserved(const ScriptToken* t, int32_t id) {
  return t && t->type == kTokenReserved && t->value == id;
}
bool IsControl(const ScriptToken* t, int32_t id) {
  return t && t->type == kTokenControl && t->value == id;
}

// Returns the parsers' failure value, so a caller can report and leave in one statement.
int Fail(const char* message) {
  ScriptError(message);
  return 0;
}

int Next() { return RequireNextToken("Unexpected end of script.\n"); }

// Must be called before each body is run; once the limit is reached it reports the error and the
// body must not be started.
bool TakeBodyRun() {
  if (gBodyRuns >= kMaxBodyRuns) {
    ScriptError("too many loop and macro bodies compiled\n");
    return false;
  }
  ++gBodyRuns;
  return true;
}

// Runs the statement loop over a body; restores the construct flags after.
int RunBody(TokenList* list, int32_t first, int32_t* counter, int32_t kind) {
  // Kept in a local because bodies nest: a macro expanded inside a loop sets kBodyMacro for its
  // own run and then puts kBodyUntil back. The cursor is not put back; ParseUntil goes on from
  // where the last pass stopped, while ParseExpand sets it itself.
  const int32_t outer = ScriptBodyKind;
  ScriptBodyKind = kind;
  ScriptState.cursor = first;
  const int r = ParseScriptTokens(list, counter);
  ScriptBodyKind = outer;
  return r;
}

// The text a macro argument stands for.
std::string ArgumentText(const ScriptToken& t) {
  char buffer[64];
  switch (t.type) {
    case kTokenInteger:
      // An integer with a text is a looped number. Passing on the text instead of the value lets
      // the substituted token be recognised as looped again.
      if (t.text) return t.text;
      std::snprintf(buffer, sizeof buffer, "%d", t.value);
      return buffer;
    // The token's value holds the bits of the float, hence the memcpy. The text gets six decimals,
    // so 0.5 becomes "0.500000".
    case kTokenFloat: {
      float f;
      std::memcpy(&f, &t.value, sizeof f);
      std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(f));
      return buffer;
    }
    case kTokenReserved:
    case kTokenControl: return KeywordText(t.value);
    default: return t.text ? t.text : "";
  }
}

// The copy includes the ending zero and belongs to the caller, who releases it with TrackedFree.
// It is null when the allocation fails.
char* OwnedCopy(const std::string& text) {
  char* copy = static_cast<char*>(TrackedAlloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Reads "operand operator operand" clauses joined by AND. Success leaves the cursor on THEN, which
// ParseIfBody checks and consumes.
int ParseTestClauses(Compound* c) {
  for (;;) {
    TestClause test{};
    if (!OperandFromTokens(ScriptState.tokens, &test.kindA, &test.firstA, &test.secondA))
      return Fail("no operand from tokens\n");
    const ScriptToken* t = CursorToken();
    if (!t) return Fail("Unexpected end of script.\n");
    static const int32_t kOperators[6] = {kw::kEqual,   kw::kNotEqual, kw::kLess,
                                          kw::kGreater, kw::kLessEq,   kw::kGreaterEq};
    // The stored comparison is the operator's position in kOperators, so kLess gives 2 and the
    // order of that table must not change. -1 means no operator matched.
    test.comparison = -1;
    for (int i = 0; i < 6; ++i)
      if (IsControl(t, kOperators[i])) test.comparison = i;
    if (test.comparison < 0) return Fail("Unrecognized operator in testvar clause.\n");
    if (!Next()) return 0;
    if (!OperandFromTokens(ScriptState.tokens, &test.kindB, &test.firstB, &test.secondB))
      return Fail("No operandfromtokens\n");
    t = CursorToken();
    if (IsReserved(t, kw::kAnd)) {
      if (!CompoundAddTest(c, test) || !Next()) return 0;
      continue;
    }
    if (!IsReserved(t, kw::kThen)) return Fail("Incomplete testvar clause.\n");
    return CompoundAddTest(c, test);
  }
}

// Reads pairs of the form "A after B". Each pair adds two clauses, A and then B, so clauses must
// be taken two at a time in the order written.
int ParseAfterForm(TokenList* list, Compound* c) {
  c->kind = kCompoundAllOfCancel;
  for (;;) {
    const ScriptToken* t = CursorToken();
    if (!t || (t->type != kTokenString && t->type != kTokenReserved)) return 1;
    int32_t typeA, subjectA, secondA, typeB, subjectB, secondB;
    if (!EventFromTokens(list, &typeA, &subjectA, &secondA)) return 0;
    if (!IsReserved(CursorToken(), kw::kAfter)) return Fail("Missing 'after' in if-statement.\n");
    if (!Next() || !EventFromTokens(list, &typeB, &subjectB, &secondB)) return 0;
    if (!CompoundAddClause(c, typeA, subjectA, secondA) ||
        !CompoundAddClause(c, typeB, subjectB, secondB))
      return 0;
    t = CursorToken();
    // Ends the pairs with the cursor still on TESTVAR or THEN for ParseIfBody. An AND is stepped
    // over, but another pair may also follow without one.
    if (IsReserved(t, kw::kTestvar) || IsReserved(t, kw::kThen)) return 1;
    if (IsReserved(t, kw::kAnd)) ++ScriptState.cursor;
  }
}

// Chooses the compound's kind from the first token. A string starts a plain event list, a reserved
// word may name the form, and any other token leaves the compound without clauses, which is
// accepted so that an if can consist of tests alone.
int ParseEventForm(TokenList* list, Compound* c) {
  const ScriptToken* t = CursorToken();
  if (t->type == kTokenString) {
    c->kind = kCompoundOneOf;
    if (!MultipleEventsFromTokens(list, c)) return Fail("No Multiplevents from tokesn?\n");
    if (IsReserved(CursorToken(), kw::kButnot)) c->kind = kCompoundOneOfButNot;
  } else if (t->type == kTokenReserved) {
    c->kind = kCompoundOneOf;
    int needsN = 0;
    switch (t->value) {
      case kw::kAllof: c->kind = kCompoundAllOf; break;
      case kw::kInorder: c->kind = kCompoundInOrder; break;
      case kw::kCount:
        c->kind = kCompoundCount;
        needsN = 1;
        break;
      case kw::kRepeat:
        c->kind = kCompoundRepeat;
        needsN = 1;
        break;
      // A reserved word that names no form is taken as the start of the event list. The kind stays
      // kCompoundOneOf and the cursor is not moved past the word.
      default: break;
    }
    if (c->kind != kCompoundOneOf && !Next()) return 0;
    // COUNT and REPEAT take a number and OF before their events, so "count 3 of" stores n = 3.
    if (needsN) {
      if (CursorToken()->type != kTokenInteger) return Fail("expected token of different type \n");
      c->n = GetTokenInteger();
      if (!Next()) return 0;
      if (!IsReserved(CursorToken(), kw::kOf))
        return Fail("Missing 'of' in if-repeat statement.\n");
      if (!Next()) return 0;
    }
    if (!MultipleEventsFromTokens(list, c)) return Fail("No multipleevents from tokens?\n");
    if (IsReserved(CursorToken(), kw::kButnot)) {
      if (c->kind != kCompoundOneOf && c->kind != kCompoundAllOf)
        ScriptError("BUTNOT event MUST become ALL_OF_BUT_NOT, Cant use COUNT, INORDER, etc.\n");
      c->kind = kCompoundAllOfButNot;
    }
  } else {
    return 1;  // no clauses
  }
  // The BUTNOT event is a single one and is added after all the others, so it is the last clause
  // of the compound.
  if (!IsReserved(CursorToken(), kw::kButnot)) return 1;
  int32_t type, subject, second;
  if (!Next() || !EventFromTokens(list, &type, &subject, &second)) return 0;
  return CompoundAddClause(c, type, subject, second);
}

// Reads actions separated by commas and adds each to the compound. In an ONOBJSTATE block every
// action is preceded by the name of the state it belongs to.
int ParseActions(TokenList* list, Compound* c) {
  for (;;) {
    int32_t stateName = 0;
    if (c->actionOrder == kActionOrderObjState) {
      const ScriptToken* t = CursorToken();
      if (t->type != kTokenString) return Fail("expected token of different type \n");
      stateName = FindNameTableName(TokenText(t));
      // A state name not seen before is entered in the name table, so the action can refer to it
      // by index.
      if (stateName < 0) stateName = AddNameTableName(TokenText(t), kNameItem, 0);
      if (stateName < 0 || !Next()) return 0;
    }
    ThingToDo action;
    if (!ThingToDoFromTokens(list, &action)) return Fail("Not generatedthingtodofromtokens\n");
    // Set after the action is parsed, because the parser fills in the record.
    if (c->actionOrder == kActionOrderObjState) action.kind = stateName;
    if (!CompoundAddAction(c, action)) {
      // Until the compound has accepted the action, its text is still owned here and has to be
      // freed on failure.
      FreeThingToDo(&action);
      return 0;
    }
    // Its next index is saved in one signed byte.
    if (c->actionOrder == kActionOrderSequential && c->actionCount > kSequentialActionMax)
      return Fail("A SEQUENTIAL block holds at most 127 actions.\n");
    if (!IsControl(CursorToken(), kw::kComma)) return 1;
    // The comma may separate two actions or close the whole statement. When an IF, UNTIL, MACRO or
    // EXPAND comes next, the comma is used up and the cursor stays on that word for the statement
    // loop.
    ++ScriptState.cursor;
    const ScriptToken* t = CursorToken();
    if (IsReserved(t, kw::kIf) || IsReserved(t, kw::kUntil) || IsReserved(t, kw::kMacro) ||
        IsReserved(t, kw::kExpand))
      return 1;
    if (!t) return Fail("Not generatedthingtodofromtokens\n");
  }
}

// Reads the condition, then optional TESTVAR clauses, THEN, an optional order word and the
// actions. On failure the compound may be partly filled; ParseIfStatement frees it.
int ParseIfBody(TokenList* list, Compound* c) {
  if (!Next()) return 0;
  if (IsReserved(CursorToken(), kw::kTimeabsolute)) {
    c->kind = kCompoundTimeAbsolute;
    if (!Next()) return 0;
    if (CursorToken()->type != kTokenInteger) return Fail("Exptected number after TIMEABSOLUTE\n");
    c->n = GetTokenInteger();
    if (c->n <= 0) return Fail("TIMEABSOLUTE time must be positive\n");
    ++ScriptState.cursor;
  } else {
    // AFTER anywhere before the first THEN makes the whole IF pairs.
    bool after = false;
    // This loop only looks ahead and leaves the cursor alone. It stops at the first THEN, so an
    // AFTER in a later statement cannot change how this one is read.
    bool then = false;
    for (int32_t i = ScriptState.cursor; i < list->count && !then; ++i) {
      then = IsReserved(&list->tokens[i], kw::kThen);
      if (!then && IsReserved(&list->tokens[i], kw::kAfter)) after = true;
    }
    if (!then) {
      ScriptState.cursor = list->count - 1;
      return Fail("Unexpected end of script.\n");
    }
    if (!(after ? ParseAfterForm(list, c) : ParseEventForm(list, c))) return 0;
  }
  if (IsReserved(CursorToken(), kw::kTestvar) && (!Next() || !ParseTestClauses(c))) return 0;
  if (!IsReserved(CursorToken(), kw::kThen)) return Fail("Missing 'then' in if-statement.\n");
  if (!Next()) return 0;
  const ScriptToken* t = CursorToken();
  if (IsReserved(t, kw::kRandom) || IsReserved(t, kw::kSequential)) {
    c->actionOrder = t->value == kw::kRandom ? kActionOrderRandom : kActionOrderSequential;
    if (!Next()) return 0;
  } else if (IsReserved(t, kw::kOnobjstate)) {
    // The item whose state is watched is read once for the block; ParseActions reads the state
    // names.
    c->actionOrder = kActionOrderObjState;
    if (!Next() || !ItemNameFromTokens(list, &c->stateItem, 0)) return 0;
    if (!CursorToken()) return Fail("Unexpected end of script.\n");
  }
  return ParseActions(list, c);
}

}  // namespace

// Needed before a new compile: nothing else lowers gBodyRuns, so bodies from an earlier script
// would count against the next one.
void ResetBodyBudget() {
  gBodyRuns = 0;
  gMacroNesting = 0;
}

// Handles two forms: a name with its members in braces, or a name followed by a category and a
// subtype, which puts matching world objects in the list.
int ParseList(TokenList* list) {
  if (!Next()) return 0;
  const ScriptToken* t = CursorToken();
  if (t->type != kTokenString) return Fail("Expected list name \n");
  if (FindNameTableName(TokenText(t)) >= 0) return Fail("List name must be completely new name\n");
  const int32_t listIndex = AddNameTableName(TokenText(t), kNameItem, 0);
  if (listIndex < 0) return 0;
  // The list's entry points to itself, so the membership test below also refuses to put one list
  // inside another.
  NameTable.entries[listIndex].listIndex = listIndex;
  if (!Next()) return 0;
  t = CursorToken();
  if (IsControl(t, kw::kLBrace)) {
    for (;;) {
      if (!Next()) return 0;
      t = CursorToken();
      if (IsControl(t, kw::kRBrace)) {
        ++ScriptState.cursor;
        return 1;
      }
      if (t->type != kTokenString) return Fail("expected token of different type \n");
      int32_t member = FindNameTableName(TokenText(t));
      // A new member takes the kind the list has at that moment, and a known pad turns the list
      // into a pad list. With p already a pad and q new, { "p" "q" } makes the list a pad list and
      // then enters q as a pad, so the order of members matters.
      if (member < 0) {
        member = AddNameTableName(TokenText(t), NameTable.entries[listIndex].kind, 0);
        if (member < 0) return 0;
      } else if (NameTable.entries[member].kind == kNamePad) {
        NameTable.entries[listIndex].kind = kNamePad;
      }
      // 0 means the name is in no list yet. Naming the same member twice in one list therefore
      // fails as well.
      if (NameTable.entries[member].listIndex != 0) return Fail("Can only belong to one list\n");
      NameTable.entries[member].listIndex = listIndex;
    }
  }
  if (t->type == kTokenControl) return 0;
  if (t->type != kTokenInteger) return Fail("expected token of different type \n");
  const int32_t category = GetTokenInteger();
  if (!Next()) return 0;
  if (CursorToken()->type != kTokenInteger) return Fail("expected token of different type \n");
  const int32_t subtype = GetTokenInteger();
  ++ScriptState.cursor;
  // The group is a 16-bit item field; a LIST beyond it could name no item.
  bool found = false;
  // Matching is done once, against the items in the world index when the statement is compiled.
  // Each match has its group overwritten, and finding none is an error.
  for (int32_t i = 0; i < WorldItemIndex.count && listIndex <= INT16_MAX; ++i) {
    Item* item = WorldItemIndex.entries[i].item;
    if (IsObjectItem(item) && WorldObjectCategory(item) == category &&
        WorldObjectSubtype(item) == subtype) {
      item->ListIndex = static_cast<int16_t>(listIndex);
      found = true;
    }
  }
  return found ? 1 : Fail("No items found for list\n");
}

// Compiles "until limit repeat start by step { body }", with the limit written first and included
// in the range. The loop is unrolled here: each pass compiles the body anew with its own counter
// value.
int ParseUntil(TokenList* list, int32_t* counter) {
  if (ScriptState.untilActive) return Fail("UNTIL inside an UNTIL loop \n");
  if (!Next()) return 0;
  if (CursorToken()->type != kTokenInteger) return Fail("expected integer limit after Until \n");
  // The three numbers are held in 64 bits so that limit - start and the last value += step cannot
  // overflow, even with a limit near the 32-bit maximum.
  const int64_t limit = CursorToken()->value;
  if (!Next()) return 0;
  if (!IsReserved(CursorToken(), kw::kRepeat)) return Fail(" expected REPEAT during Until \n");
  if (!Next()) return 0;
  if (CursorToken()->type != kTokenInteger) return Fail("expected integer start during Until \n");
  const int64_t start = CursorToken()->value;
  if (start > limit) return Fail("start greater than limit during Until \n");
  if (!Next()) return 0;
  if (!IsReserved(CursorToken(), kw::kBy)) return Fail("expected BY during Until \n");
  if (!Next()) return 0;
  if (CursorToken()->type != kTokenInteger)
    return Fail("expected integer increment during Until \n");
  const int64_t step = CursorToken()->value;
  if (step <= 0) return Fail("increment will not terminate during Until \n");
  if (!Next()) return 0;
  if (!IsControl(CursorToken(), kw::kLBrace)) return Fail("expected { during Until \n");
  if (!Next()) return 0;
  // The quotient is one less than the number of passes, hence >=. For limit 10, start 1 and step 3
  // it is 9 / 3 = 3, and the passes use 1, 4, 7 and 10.
  if ((limit - start) / step >= kMaxUntilIterations)
    return Fail("too many repeats during Until \n");
  const int32_t body = ScriptState.cursor;
  ScriptState.untilActive = 1;
  for (int64_t value = start; value <= limit; value += step) {
    // Looped numbers in the body take their value from this counter, so it has to be set before
    // the pass is parsed.
    ScriptState.loopCounter = static_cast<int32_t>(value);
    // Only -1 from the body lets the loop go on. The flag is cleared on this path too, or every
    // later UNTIL would be refused as nested.
    if (!TakeBodyRun() || RunBody(list, body, counter, kBodyUntil) != -1) {
      ScriptState.untilActive = 0;
      return 0;
    }
  }
  ScriptState.untilActive = 0;
  return 1;
}

// Records where the body lies and how many arguments it takes. The body is not compiled here, so
// mistakes in its statements show only when it is expanded.
int ParseMacro(TokenList* list) {
  if (!Next()) return 0;
  const ScriptToken* t = CursorToken();
  if (t->type != kTokenString) return Fail("expected macro name after Macro \n");
  int32_t index = FindNameTableName(TokenText(t));
  if (index >= 0 && (NameTable.entries[index].value != 0 || NameTable.entries[index].macro))
    return Fail("Macro redefinition\n");
  if (index < 0) index = AddNameTableName(TokenText(t), kNameMacro, 0);
  if (index < 0 || !Next()) return 0;
  if (CursorToken()->type != kTokenInteger)
    return Fail("expected integer number of arguments during Macro definition\n");
  const int32_t argCount = CursorToken()->value;
  // The limit of 9 follows from the references, which are a single digit from @1 to @9.
  if (argCount < 0 || argCount > 9) return Fail("numargs > 9 or numargs < 0 during Macro\n");
  if (!Next()) return 0;
  if (!IsControl(CursorToken(), kw::kLBrace)) return Fail("expected { during Macro definition \n");
  ++ScriptState.cursor;
  const int32_t first = ScriptState.cursor;
  if (!SkipMacroBody(list)) return 0;
  // The cursor is already past the closing brace, so the count includes it. With the first body
  // token at 10 and the brace at 14, the cursor is 15 and the count 5.
  MacroRecord* macro = CaptureMacroBody(list, first, ScriptState.cursor - first);
  if (!macro) return 0;
  NameTable.entries[index].macro = macro;
  // For a macro, useCount holds the number of arguments; ParseExpand reads it back from there.
  NameTable.entries[index].useCount = argCount;
  return 1;
}

int SkipMacroBody(TokenList* list) {
  // Starts at 1 because ParseMacro has already consumed the opening brace. Inner braces raise and
  // lower the depth, and only the matching one ends the body.
  int depth = 1;
  for (; ScriptState.cursor < list->count; ++ScriptState.cursor) {
    const ScriptToken* t = &list->tokens[ScriptState.cursor];
    // Keeps the line current while tokens are skipped, so an error here refers to the token being
    // looked at.
    ScriptState.currentLine = t->line;
    if (IsReserved(t, kw::kMacro)) return Fail("Nested macro definition\n");
    if (IsControl(t, kw::kLBrace)) ++depth;
    if (IsControl(t, kw::kRBrace) && --depth == 0) {
      ++ScriptState.cursor;
      return 1;
    }
  }
  return Fail("Failed to find Closing Brace for Macro definition\n");
}

// Makes a copy with one token for each body token, so index i in the copy matches firstToken + i
// in the list. Expansions overwrite the list's tokens, and the copy keeps the patterns they are
// built from. Returns null, with the partial copy freed, when memory runs out.
MacroRecord* CaptureMacroBody(TokenList* list, int32_t firstToken, int32_t tokenCount) {
  auto* macro = static_cast<MacroRecord*>(TrackedCalloc(1, sizeof(MacroRecord)));
  if (!macro) return nullptr;
  macro->firstToken = firstToken;
  macro->tokenCount = tokenCount;
  for (int32_t i = 0; i < tokenCount; ++i) {
    ScriptToken& source = list->tokens[firstToken + i];
    const int32_t none = 0;
    // The integer 0 is a placeholder that only makes room for the token; its fields are
    // overwritten below, with no text, so that no text has two owners.
    ScriptToken* copy = AddToken(&macro->copy, kTokenInteger, &none, source.line);
    if (!copy) {
      FreeMacroRecord(macro);
      return nullptr;
    }
    *copy = ScriptToken{source.type, source.line, nullptr, source.value};
    // Texts with argument references move to the copy; each expansion
    // builds the body's text from it.
    if (source.type == kTokenString && source.text && std::strchr(source.text, '@')) {
      // A text in the copy is also the mark SubstituteMacroArgs and FreeMacroBodyTexts use to find
      // the tokens that change with each expansion.
      copy->text = source.text;
      source.text = nullptr;
    }
  }
  return macro;
}

// Rebuilds each body token that has a pattern, then decides its type afresh from the finished
// text. With 5 as the first argument, "@1" becomes the integer 5 and "unit@1" the string "unit5".
void SubstituteMacroArgs(TokenList* list, MacroRecord* macro, const int32_t* argTokens,
                         int32_t argCount) {
  for (int32_t i = 0; i < macro->tokenCount; ++i) {
    const char* pattern = macro->copy.tokens[i].text;
    if (!pattern) continue;
    std::string text;
    for (const char* p = pattern; *p; ++p) {
      if (*p != '@') {
        text += *p;
        continue;
      }
      // Only the '@' itself is dropped and the next character is handled as usual, so "@0" gives
      // "0".
      if (p[1] < '1' || p[1] > '9') continue;  // a lone '@' is dropped
      const int k = *++p - '0';
      // A reference beyond the declared count reports an error and adds nothing, but the rest of
      // the text is still built.
      if (k > argCount)
        ScriptError("Argument reference out of range\n");
      else
        text += ArgumentText(list->tokens[argTokens[k - 1]]);
    }
    if (text.size() > static_cast<size_t>(kMaxMacroTextChars)) {
      text.resize(kMaxMacroTextChars);
      ScriptError("macro text too long\n");
    }
    ScriptToken& target = list->tokens[macro->firstToken + i];
    TrackedFree(target.text);
    target.text = nullptr;
    // Keywords are tried before numbers and strings, so an argument can supply a reserved word or
    // control character. Ids up to kLastControlCharId are control characters, higher ones reserved
    // words.
    int32_t id = FindKeyword(text.c_str());
    int32_t value = 0;
    int looped = 0;
    double number = 0;
    if (id > 0) {
      target.type = id > kLastControlCharId ? kTokenReserved : kTokenControl;
      target.value = id;
      continue;
    }
    switch (ParseScriptNumber(text.c_str(), &value, &looped, &number)) {
      case 1:
        target.type = kTokenInteger;
        target.value = value;
        // Only a looped number needs its text; a plain one would read as
        // looped.
        if (looped) target.text = OwnedCopy(text);
        break;
      case 2: {
        // The float's bits are stored in the integer value field, the form ArgumentText reads
        // back.
        const float f = static_cast<float>(number);
        target.type = kTokenFloat;
        std::memcpy(&target.value, &f, sizeof f);
        break;
      }
      default:
        target.type = kTokenString;
        target.text = OwnedCopy(text);
        break;
    }
  }
}

// Frees only texts built by an expansion. Tokens without a pattern keep their own text, which
// every later expansion of the body needs.
void FreeMacroBodyTexts(TokenList* list, MacroRecord* macro) {
  for (int32_t i = 0; i < macro->tokenCount; ++i) {
    if (!macro->copy.tokens[i].text) continue;
    ScriptToken& target = list->tokens[macro->firstToken + i];
    TrackedFree(target.text);
    target.text = nullptr;
  }
}

// Compiles a macro's body in place: checks the call, writes the arguments into the body tokens,
// runs them, and returns to the point after the call with the body's result.
int ParseExpand(TokenList* list, int32_t* counter) {
  if (!Next()) return 0;
  const ScriptToken* t = CursorToken();
  if (t->type != kTokenString) return Fail("expected macro name after Macro \n");
  const NameTableEntry* entry = NameTableAt(FindNameTableName(TokenText(t)));
  if (!entry) return Fail("Macro not defined\n");
  if (entry->kind != kNameMacro) return Fail("Expand name is not a macro\n");
  MacroRecord* macro = entry->macro;
  if (!macro) return Fail("Macro not defined\n");
  const int32_t argCount = entry->useCount;
  if (!Next()) return 0;
  if (!IsControl(CursorToken(), kw::kLParen)) return Fail("expected '(' during Macro expansion \n");
  // Holds token positions rather than texts; SubstituteMacroArgs reads the tokens later. Arguments
  // follow one another directly, since a control token such as a comma is refused.
  int32_t args[9];
  for (int32_t i = 0; i < argCount && i < 9; ++i) {
    if (!Next()) return 0;
    t = CursorToken();
    if (t->type != kTokenReserved && t->type != kTokenInteger && t->type != kTokenFloat &&
        t->type != kTokenString)
      return Fail("expected integer, string or reserved word argument for macro expansion \n");
    args[i] = ScriptState.cursor;
  }
  if (!Next()) return 0;
  if (!IsControl(CursorToken(), kw::kRParen)) return Fail("expected ')' during Macro expansion \n");
  // Running the body moves the cursor to the macro's definition, so the place to return to has to
  // be remembered first.
  const int32_t closing = ScriptState.cursor;
  // Must be tested before the substitution: the body exists once in the token list, and expanding
  // it within itself would overwrite tokens still being parsed.
  if (macro->inUse) return Fail("recursive macro expansion\n");
  if (gMacroNesting >= kMaxMacroNesting) return Fail("macro expansions nested too deeply\n");
  if (!TakeBodyRun()) return 0;
  SubstituteMacroArgs(list, macro, args, argCount);
  // Saved rather than cleared afterwards, so the flag stays set for an outer macro when an inner
  // expansion ends.
  const int32_t outerExpanding = ScriptState.macroExpanding;
  ScriptState.macroExpanding = 1;
  macro->inUse = 1;
  ++gMacroNesting;
  const int r = RunBody(list, macro->firstToken, counter, kBodyMacro);
  --gMacroNesting;
  macro->inUse = 0;
  ScriptState.macroExpanding = outerExpanding;
  // The cursor is restored and the built texts are freed whatever the body returned.
  ScriptState.cursor = closing + 1;
  FreeMacroBodyTexts(list, macro);
  return r;
}

// Owns the compound until LinkCompound takes it. A failed parse frees it with whatever it has
// gathered, so a half-built statement is never linked.
int ParseIfStatement(TokenList* list) {
  Compound* c = NewCompound();
  if (!c) return 0;
  if (!ParseIfBody(list, c)) {
    FreeCompound(c);
    return 0;
  }
  LinkCompound(c, ScriptState.currentLine);
  return 1;
}
