// Mission script text through the tokenizer, the number rules, the '$'
// substitution and the name table operations the compiler applies to
// token texts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "testkit/messages.h"
#include "missions/event.h"
#include "missions/nametable.h"
#include "missions/tokenizer.h"
#include "shell/memory.h"
#include "testkit/resets.h"
#include "ui/dashboard.h"
#include "world/item.h"
#include "world/map.h"
#include "world/mapview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Compiler state, event bus, name table and shown messages outlive a call, so they are reset for
  // each input to run on its own.
  ScriptCompilerReset();
  EventBusReset();
  InitNameTable();
  DashMessagesShown().clear();
  // The first byte sets the loop state the compiler would be in.
  if (size > 0) {
    ScriptState.untilActive = data[0] & 1;
    // The signed shift drops the bit used above and leaves -64..63, so the counter can be
    // negative: byte 0xFF gives -1 and thus -104729.
    ScriptState.loopCounter = (static_cast<int8_t>(data[0]) >> 1) * 104729;
    ++data;
    --size;
  }
  const std::string text(reinterpret_cast<const char*>(data), size);

  TokenList list{};
  int32_t line = 0;
  // The piece after the last newline is tokenized too, even when empty, so an empty input still
  // makes one call. A zero byte inside a line cuts it short, because the tokenizer receives a C
  // string.
  for (size_t start = 0;; ++line) {
    size_t end = text.find('\n', start);
    std::string one = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    TokenizeLine(one.c_str(), &list, line);
    if (end == std::string::npos) break;
    start = end + 1;
  }

  ScriptState.tokens = &list;
  // The cap bounds the time that one long input can take.
  for (int32_t i = 0; i < list.count && i < 400; ++i) {
    ScriptState.cursor = i;
    ScriptState.currentLine = list.tokens[i].line;
    GetTokenInteger();
    TrackedFree(CopyTokenText());
    const char* word = list.tokens[i].text;
    if (!word) continue;
    int32_t value = 0;
    int looped = 0;
    double number = 0;
    ParseScriptNumber(word, &value, &looped, &number);
    SubstituteLoopCounter(word);
    FindNameTableName(word);
    switch (i % 4) {
      // The kind argument runs from -1 to 5 as i grows; token 8, for example, passes 8 % 7 - 1 =
      // 0.
      case 0: AddNameTableName(word, i % 7 - 1, i); break;
      case 1: GetEventId(word); break;
      case 2: {
        Item item{};
        item.Uid = 1000 + static_cast<uint32_t>(i);
        SetItemScriptName(&item, word);
        break;
      }
      default: SetVarValue(word, i); break;
    }
  }
  // Puts the cursor beyond the last token, so the error is raised with no token under it.
  ScriptState.cursor = list.count + 5;
  ScriptError("end\n");
  // The global pointer is dropped before the list is freed, so it never refers to released tokens.
  ScriptState.tokens = nullptr;
  FreeTokenList(&list);
  ClearNameTable();
  return 0;
}
