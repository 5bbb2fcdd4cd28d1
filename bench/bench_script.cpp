// Mission scripts: compiling a 5,000-line script, and delivering events to
// 1,000 compounds waiting for them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "testkit/messages.h"
#include "missions/compound.h"
#include "missions/event.h"
#include "missions/nametable.h"
#include "missions/script.h"
#include "missions/timers.h"
#include "missions/tokenizer.h"
#include "platform/files.h"
#include "shell/gameinfo.h"
#include "ui/dashboard.h"
#include "testkit/harness.h"

namespace {

// Scripts are generated as text, written to a temporary directory and read back by LoadScript,
// which fills the global compound list and name table. Because that state is global, this reset
// has to run before a load, or names and compounds of an earlier pass would carry over. The
// compile and naming benchmarks call it in each iteration, so its cost is in their times, while
// the delivery benchmark calls it once and times only the sending of events.
void ResetMission() {
  // Replaces the whole record, so the fields below must be set after it.
  GameInfo = GameInfoRecord{};
  GameInfo.MenuState = 44;
  GameInfo.NextEventId = 100000;
  GameInfo.EventSystemOn = 1;
  ShutDownEventSystem();
  // Set a second time so that the system is on whatever the shutdown did to the flag.
  GameInfo.EventSystemOn = 1;
  TimersClear();
  InitNameTable();
  DashMessagesShown().clear();
}

// A script of the usual statements, lines lines long.
std::string MakeScript(int lines) {
  std::string s;
  int line = 0;
  for (int i = 0; line < lines; ++i) {
    const std::string n = std::to_string(i);
    // Each case adds exactly one line, which keeps i and line in step. Names end in i, so
    // statements of one kind do not share them.
    switch (i % 8) {
      case 0: s += "VARIABLE v" + n + " " + n + "\n"; break;
      case 1:
        s += "IF e" + n + " f" + n + " THEN trigger g" + n + ", showmessage \"hello " + n + "\"\n";
        break;
      case 2:
        s += "IF allof killed green tank killed t" + n + " BY grey trooper THEN trigger h" + n +
             "\n";
        break;
      case 3:
        s += "IF e" + n + " AFTER f" + n + " TESTVAR v" + std::to_string(i - 3) +
             " > 2 THEN sequential trigger a" + n + ", trigger b" + n + "\n";
        break;
      case 4: s += "LIST l" + n + " { m" + n + " n" + n + " o" + n + " }\n"; break;
      case 5:
        s += "IF inorder a" + n + " b" + n + " c" + n + " THEN createvehicle \"r" + n +
             "\" tank ( 100 , 200 ) green\n";
        break;
      case 6: s += "// a comment line\n"; break;
      default:
        s += "IF count 2 of x" + n + " y" + n + " z" + n + " BUTNOT w" + n +
             " THEN triggerdelay 500 q" + n + "\n";
        break;
    }
    ++line;
  }
  return s;
}

std::string WriteScript(const std::string& text) {
  const std::string dir = testkit::MakeTempDir("bench-script");
  if (dir.empty()) std::abort();
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a caller can load it.
  std::ofstream(std::string(dir) + "/m.txt", std::ios::binary) << text;
  return dir;
}

void BM_Compile5000Lines(benchmark::State& state) {
  constexpr int kLines = 5000;
  // The script is written once, outside the timing, and becomes reachable as plain m.txt through
  // the current directory.
  plat::SetCurrentDir(WriteScript(MakeScript(kLines)));
  for (auto _ : state) {
    ResetMission();
    TokenList tokens{};
    LoadScript("m.txt", &tokens);
    EventSystemStart();
    benchmark::DoNotOptimize(CompoundList);
  }
  // The invariant rate multiplies the lines by the iterations and the inversion turns lines per
  // second into seconds per line: 10 ms for an iteration shows as 2 us.
  state.counters["per_line"] = benchmark::Counter(
      static_cast<double>(kLines),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  ShutDownEventSystem();
}
BENCHMARK(BM_Compile5000Lines)->Unit(benchmark::kMillisecond);

// One IF whose action list holds 4,000 actions.
void BM_CompileOneIfWith4000Actions(benchmark::State& state) {
  constexpr int kActions = 4000;
  std::string text = "IF go THEN ";
  // The comma goes before each action but the first, so the list has no trailing comma and the
  // single IF spans 4,000 lines.
  for (int i = 0; i < kActions; ++i) text += (i ? ",\n  trigger a" : "trigger a") + std::to_string(i);
  text += "\n";
  plat::SetCurrentDir(WriteScript(text));
  for (auto _ : state) {
    ResetMission();
    TokenList tokens{};
    LoadScript("m.txt", &tokens);
    // The script has one statement, so the head of the list must be its compound; a shorter action
    // count would make the time per action meaningless.
    if (!CompoundList || CompoundList->actionCount != kActions) {
      state.SkipWithError("the IF did not compile whole");
      break;
    }
  }
  state.counters["per_action"] = benchmark::Counter(
      static_cast<double>(kActions), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  ShutDownEventSystem();
}
BENCHMARK(BM_CompileOneIfWith4000Actions)->Unit(benchmark::kMillisecond);

void BM_Deliver100000Events(benchmark::State& state) {
  constexpr int kCompounds = 1000;
  constexpr int kEvents = 100000;
  std::string text;
  // Odd numbers wait for two events in either order, even ones for three in sequence: "IF allof a1
  // b1" against "IF inorder a0 b0 c0".
  for (int i = 0; i < kCompounds; ++i) {
    const std::string n = std::to_string(i);
    text += i % 2 ? "IF allof a" + n + " b" + n + " THEN trigger done" + n + "\n"
                  : "IF inorder a" + n + " b" + n + " c" + n + " THEN trigger done" + n + "\n";
  }
  plat::SetCurrentDir(WriteScript(text));
  ResetMission();
  TokenList tokens{};
  LoadScript("m.txt", &tokens);
  EventSystemStart();
  std::vector<int32_t> ids;
  // Makes 3,000 ids, three to a compound. The c names of odd compounds appear in no statement, so
  // 500 of the ids are events that no IF waits for.
  for (int i = 0; i < kCompounds; ++i)
    for (const char* p : {"a", "b", "c"})
      ids.push_back(GetEventId((p + std::to_string(i)).c_str()));
  // Nothing is reset between iterations, so later ones go on with the compounds as the earlier
  // events left them.
  for (auto _ : state) {
    // 7919 shares no factor with 3,000, so the stride visits each id once before repeating, in a
    // scattered order. The largest product, 99999 * 7919, is about 792 million and fits an int.
    for (int e = 0; e < kEvents; ++e)
      EventMessageSend(kEventControl, ids[static_cast<size_t>(e * 7919) % ids.size()], 0, 0, 0, 0,
                       0, 0, 0);
  }
  state.counters["per_event"] = benchmark::Counter(
      static_cast<double>(kEvents),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  ShutDownEventSystem();
}
BENCHMARK(BM_Deliver100000Events)->Unit(benchmark::kMillisecond);

// A script that makes thousands of items under one name: each takes the
// next free "_N" name, which must not cost a walk over the names before it.
void BM_Bind20000AlikeNames(benchmark::State& state) {
  constexpr int kItems = 20000;
  for (auto _ : state) {
    // Starts from a fresh name table, so the suffixes do not continue from the iteration before.
    ResetMission();
    for (int i = 0; i < kItems; ++i) benchmark::DoNotOptimize(BindItemScriptName("roach1", 1000 + i));
  }
  state.counters["per_name"] = benchmark::Counter(
      static_cast<double>(kItems), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  ClearNameTable();
}
BENCHMARK(BM_Bind20000AlikeNames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
