/*
 * Draws the panels of a network game and logs its result. Loading the box resets the state of a
 * level; symbols are then queued per slot, and the panels read the scores straight from the
 * mission variables each time they are drawn. At the end the host sends its clock, and WriteMpLog
 * ranks the players and appends a block to the log. If a client logs before the host's clock
 * arrives, gBlockStart remembers where its block began, and GameTimeArrived has it cut off and
 * written again.
 */
#include "net/scorebox.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "missions/variables.h"
#include "net/comm.h"
#include "net/flow.h"
#include "net/netglobal.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "shell/ExtnText.h"
#include "shell/army.h"
#include "shell/directdraw.h"
#include "shell/display.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/level.h"
#include "shell/savegame.h"
#include "shell/sprite.h"
#include "shell/text.h"
#include "ui/UIControls.h"

int ScoreSymbolsUsed = 0;
MpRanking MpRank{};
uint32_t MpGameTimeMs = 0;

namespace {

constexpr int kIconFolder = 19;
constexpr int kPanelX = 700, kPanelY = 20, kPanelStep = 40;

struct ScoreBoxSprites {
  Sprite* panel = nullptr;
  Sprite* waiting[2] = {};
  Sprite* computer = nullptr;
  Sprite* symbols[11] = {};
};
ScoreBoxSprites gBox;
std::vector<int> gQueues[4];
// This game's block, written before the host's time came: where it starts
// in the log, so that the host's time can take its place.
bool gBlockWithoutHostTime = false;
size_t gBlockStart = 0;

// Kinds 0..10 by their sprite number and frame.
bool SymbolSprite(int kind, int* number, int* frame) {
  // Kind 6 gives sprite 912 frame 1; kind 10 gives 913 frame 0. The outputs are left alone when
  // the kind is out of range.
  if (kind < 0 || kind > 10) return false;
  if (kind <= 4) *number = 910, *frame = kind;
  else if (kind <= 8) *number = 912, *frame = kind - 5;
  else *number = kind == 9 ? 911 : 913, *frame = 0;
  return true;
}

// Nulls the pointer too, so FreeScoreBox can run twice or before the first load.
void Release(Sprite** s) {
  if (*s) ReleaseSprite(*s);
  *s = nullptr;
}

bool ValidSlot(int slot) { return slot >= 0 && slot < 4; }

void DrawCentred(int centreX, int y, const char* text, uint8_t colour) {
  TextSize size{};
  GetTextExtent(text, 2, &size);
  DrawText(centreX - size.cx / 2, y, text, 2, colour);
}

// Folder of the current directory kept across the log's folder change.
class KeepFolder {
 public:
  // Must be built before anything changes the folder; the destructor then restores it on every way
  // out, early returns included.
  KeepFolder() : dir_(plat::CurrentDir()) {}
  ~KeepFolder() { plat::SetCurrentDir(dir_); }

 private:
  std::string dir_;
};

}  // namespace

int GetArmyScore(int slot) {
  if (!ValidSlot(slot)) return 0;
  // The score belongs to the colour, not the slot: slot 2 playing colour 0 reads the first score
  // variable.
  const int colour = GetArmyColor(slot);
  if (colour < 0 || colour > 3) return 0;
  int32_t value = 0;
  GetVarValue(ScoreVariableIndex[colour], &value);
  return value;
}

int GetTeamScore(int slot) {
  if (!ValidSlot(slot)) return 0;
  const int team = gpComm->players[slot].team;
  int sum = 0;
  for (int s = 0; s < 4; ++s)
    if (gpComm->players[s].inUse && gpComm->players[s].team == team) sum += GetArmyScore(s);
  return sum;
}

void LoadScoreBox() {
  FreeScoreBox();
  ChangeToDataDir("");
  gBox.panel = LoadSpriteFile("scorebox.bmp", 0, 1);
  gBox.waiting[0] = GetSprite(kIconFolder, 905, 0, 0, 1);
  gBox.waiting[1] = GetSprite(kIconFolder, 905, 1, 0, 1);
  gBox.computer = GetSprite(kIconFolder, 906, 0, 0, 1);
  for (int k = 0; k <= 10; ++k) {
    int number = 0, frame = 0;
    SymbolSprite(k, &number, &frame);
    gBox.symbols[k] = GetSprite(kIconFolder, number, frame, 0, 1);
  }
  ScoreSymbolsUsed = 0;
  MpGameTimeMs = 0;
  gBlockWithoutHostTime = false;
}

void NoteGameTime() {
  if (GameInfo.NetworkMode == 0 || !gpComm->isHost || MpGameTimeMs) return;
  // 0 means no time known, so a clock of 0 is noted as 1; once set, the test above keeps a second
  // time from being sent.
  MpGameTimeMs = GameInfo.GameClockMs ? GameInfo.GameClockMs : 1;
  SendGameTime(MpGameTimeMs);
}

void FreeScoreBox() {
  Release(&gBox.panel);
  Release(&gBox.waiting[0]);
  Release(&gBox.waiting[1]);
  Release(&gBox.computer);
  for (Sprite*& s : gBox.symbols) Release(&s);
  for (int s = 0; s < 4; ++s) ClearScoreIcons(s);
}

void QueueScoreIcon(int slot, int kind) {
  int number = 0, frame = 0;
  if (!ValidSlot(slot) || !SymbolSprite(kind, &number, &frame)) return;
  gQueues[slot].push_back(kind);
  // Stays set until the next LoadScoreBox even if the queues empty, so the names do not jump back
  // up.
  ScoreSymbolsUsed = 1;
}

void RemoveScoreIcon(int slot, int kind) {
  if (!ValidSlot(slot)) return;
  ScoreSymbolsUsed = 1;
  std::vector<int>& q = gQueues[slot];
  for (auto it = q.begin(); it != q.end(); ++it)
    if (*it == kind) {
      // Only the oldest of several equal kinds goes; the erase makes the iterator invalid, hence
      // the return.
      q.erase(it);
      return;
    }
}

void ClearScoreIcons(int slot) {
  if (ValidSlot(slot)) gQueues[slot].clear();
}

int ScoreIconCount(int slot) { return ValidSlot(slot) ? static_cast<int>(gQueues[slot].size()) : 0; }
int ScoreIconKind(int slot, int index) {
  if (!ValidSlot(slot) || index < 0 || index >= ScoreIconCount(slot)) return -1;
  return gQueues[slot][static_cast<size_t>(index)];
}

void DrawPlayerLatencyMark(int row, int slot) {
  const Comm& comm = *gpComm;
  if (!comm.directPlay || !ValidSlot(slot) || slot == comm.localSlot) return;
  const CommPlayer& p = comm.players[slot];
  if (p.dpId == -1 || p.dpId == 0) return;
  NetContext& net = Net();
  const FlowQ* flow = net.FindFlowQ(static_cast<uint32_t>(p.dpId));
  if (!flow) return;
  const uint32_t latency = net.FlowAverageLatency(flow);
  uint8_t colour = UiColour(0, 255, 0);
  // Highest limit first: 1300 fails the first test and takes the second colour, while exactly 750
  // stays green.
  if (latency > 1750) colour = UiColour(218, 78, 0);
  else if (latency > 1250) colour = UiColour(172, 0, 0);
  else if (latency > 750) colour = UiColour(255, 255, 0);
  // Placed by row, since a slot's panel moves with who is local: row 2 gives x 740, y 103.
  const int x = kPanelX + 40, y = kPanelY + kPanelStep * row + 3;
  // A colour fill of the back buffer itself, which takes no lock.
  // The panels may be drawn on the display itself (a paused game): what
  // comes after the mark goes there again, not onto the back buffer.
  if (SurfaceLocked) UnlockSurface();
  plat::Surface* keep = DrawSurface;
  SetDrawSurface(BackBuffer);
  FillRect(Rect{x, y, x + 3, y + 8}, colour);
  SetDrawSurface(keep);
}

void DrawScoreBox() {
  if (GameInfo.NetworkMode == 0) return;
  const Comm& comm = *gpComm;
  // One pair on the same team is enough to switch all the panels to team scores.
  bool shared = false;
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b)
      if (comm.players[a].inUse && comm.players[b].inUse && comm.players[a].team == comm.players[b].team)
        shared = true;
  int localSlot = -1;
  for (int s = 0; s < 4 && localSlot < 0; ++s)
    if (comm.players[s].inUse && ArmyIsLocal(s)) localSlot = s;
  // The local player takes row 0 and the rest follow in slot order: with slot 2 local and four
  // players, slots 0, 1 and 3 get rows 1, 2 and 3.
  int nextRow = localSlot >= 0 ? 1 : 0;
  const uint32_t flags = GameInfo.PauseFlags;
  const uint8_t green = UiColour(0, 255, 0), white = UiColour(255, 255, 255);
  for (int s = 0; s < 4; ++s) {
    if (!comm.players[s].inUse) continue;
    const int row = s == localSlot ? 0 : nextRow++;
    const int x = kPanelX, y = kPanelY + kPanelStep * row;
    // The local slot has one flag, the others bits of their own: for slot 2, 0x2000 shows the
    // waiting sprite, and 0x40 or 0x80000 hides the score.
    bool waiting = false, noScore = false;
    if (s == localSlot) {
      waiting = (flags & 0x8u) != 0;
    } else if (flags & (0x800u << s)) {
      waiting = true;
    } else {
      noScore = (flags & ((0x10u << s) | (0x20000u << s))) != 0;
    }
    // The panel is a blit, which takes no lock; the run-length icons and the
    // text draw only into a locked surface, and the latency mark is a fill
    // that needs it unlocked.
    if (gBox.panel) DrawSprite(gBox.panel, x, y, 0);
    if (DrawSurface) LockSurface(DrawSurface);
    if (waiting && gBox.waiting[shared ? 0 : 1]) DrawSprite(gBox.waiting[shared ? 0 : 1], x, y, 0);
    if (ArmyIsHuman(s)) {
      DrawPlayerLatencyMark(row, s);
      // The mark may have unlocked the surface or returned early with it still locked, so it is
      // locked again only if needed.
      if (DrawSurface && !SurfaceLocked) LockSurface(DrawSurface);
    } else if (gBox.computer) {
      DrawSprite(gBox.computer, x + 55, y + 3, 0);
    }
    if (!noScore) {
      char text[16];
      std::snprintf(text, sizeof text, "%d", shared ? GetTeamScore(s) : GetArmyScore(s));
      DrawCentred(shared ? x + 62 : x + 20, y - 1, text, green);
    }
    const int drop = ScoreSymbolsUsed ? 15 : 0;
    DrawTextClipped(x + 4, y + 9 + drop, comm.players[s].name, 2, Rect{x + 2, y + 7 + drop, x + 77, y + 27 + drop},
                    white);
  }
  UnlockSurface();
}

void RankPlayers() {
  MpRanking& r = MpRank;
  r = MpRanking{};
  const Comm& comm = *gpComm;
  const int count = comm.numPlayers < 4 ? comm.numPlayers : 4;
  for (int s = 0; s < 4; ++s) r.teamEntry[s] = -1;
  for (int s = 0; s < count; ++s) {
    const CommPlayer& p = comm.players[s];
    if (p.dpId == -1) continue;
    int entry = -1;
    // Team 0 never matches, so each of its players opens an entry of his own.
    for (int t = 0; t < r.teamCount && entry < 0; ++t)
      if (p.team != 0 && r.teams[t].team == p.team) entry = t;
    if (entry < 0 && r.teamCount < 4) {
      entry = r.teamCount++;
      r.teams[entry] = MpRankEntry{p.team, GetTeamScore(s), 0};
    }
    r.teamEntry[s] = entry;
  }
  for (int t = 0; t < r.teamCount; ++t) {
    // One more than the number of higher scores, so ties share a rank: 50, 50, 30 gives 1, 1, 3.
    r.teams[t].rank = 1;
    for (int u = 0; u < r.teamCount; ++u)
      if (r.teams[u].score > r.teams[t].score) ++r.teams[t].rank;
  }
  for (int s = 0; s < count; ++s) {
    if (comm.players[s].dpId == -1) {
      // A player who left is neither ranked nor counted against the others below.
      r.place[s] = 100;
      continue;
    }
    const int mine = GetArmyScore(s);
    r.place[s] = 1;
    for (int o = 0; o < count; ++o)
      if (comm.players[o].dpId != -1 && GetArmyScore(o) > mine) ++r.place[s];
  }
}

namespace {

void AppendMpLog(bool again) {
  const Comm& comm = *gpComm;
  if (comm.numPlayers < 2) return;
  KeepFolder keep;
  if (!EnsureSaveFolder()) return;
  const auto path = plat::ResolveForWrite(plat::CurrentDir(), "mplog.txt");
  if (!path) return;
  std::vector<uint8_t> bytes;
  // A log that exists but cannot be read ends the call, because the write at the end replaces the
  // whole file and would lose the old results.
  if (plat::FileExists(*path) && !plat::ReadWholeFile("mplog.txt", &bytes, 64u << 20)) return;
  if (again) {
    // A file shorter than the remembered start was changed since, so there is no block to replace.
    if (bytes.size() < gBlockStart) return;
    bytes.resize(gBlockStart);
  }
  gBlockStart = bytes.size();
  // Only a client still without the host's time needs a rewrite later; the rewrite itself turns
  // this off, as the time is then known.
  gBlockWithoutHostTime = MpGameTimeMs == 0 && GameInfo.NetworkMode != 0 && !comm.isHost;
  std::string block = "\n";
  char line[1024];
  char date[32] = "";
  // Every machine dates the game by its start on the host.
  const std::time_t when = GameInfo.GameSeed ? GameInfo.GameSeed : plat::CalendarSeconds();
  std::tm local{};
  if (localtime_r(&when, &local)) std::strftime(date, sizeof date, "%a %b %e %H:%M:%S %Y", &local);
  FormatExtnTextArgs(line, sizeof line, GetExtnText(306), {TextArg(date)});
  block += line;
  block += "\n";
  // A machine stopped for a while played less of the game than the host:
  // the host's time stands for everyone's.
  const uint32_t seconds = (MpGameTimeMs ? MpGameTimeMs : GameInfo.GameClockMs) / 1000;
  FormatExtnTextArgs(line, sizeof line, GetExtnText(307),
                     {TextArg(GameInfo.MpRuleName), TextArg(GameInfo.MissionTitle), TextArg(int64_t{seconds / 3600}),
                      TextArg(int64_t{seconds / 60 % 60}), TextArg(int64_t{seconds % 60})});
  block += line;
  block += "\n\n";
  // Fills MpRank, which the loop below reads, so it must come first.
  RankPlayers();
  const int count = comm.numPlayers < 4 ? comm.numPlayers : 4;
  for (int s = 0; s < count; ++s) {
    const CommPlayer& p = comm.players[s];
    if (p.dpId == -1) {
      FormatExtnTextArgs(line, sizeof line, GetExtnText(308), {TextArg(p.name)});
    } else {
      const int colour = GetArmyColor(s);
      const int entry = MpRank.teamEntry[s];
      // Colours 0 to 4 use texts 301 to 305; any other also gets 305.
      FormatExtnTextArgs(line, sizeof line, GetExtnText(309),
                         {TextArg(p.name), TextArg(GetExtnText(colour >= 0 && colour <= 4 ? 301 + colour : 305)),
                          TextArg(int64_t{GetArmyScore(s)}), TextArg(int64_t{GetTeamScore(s)}),
                          TextArg(int64_t{MpRank.place[s]}), TextArg(int64_t{entry >= 0 ? MpRank.teams[entry].rank : 0})});
    }
    block += line;
    block += "\n\n";
  }
  bytes.insert(bytes.end(), block.begin(), block.end());
  plat::WriteFileAtomic(*path, bytes.data(), bytes.size());
}
}  // namespace

void WriteMpLog() { AppendMpLog(false); }

void GameTimeArrived(uint32_t ms) {
  // Must be set before the rewrite, which takes its time from here; 0 is stored as 1 because 0
  // means unknown.
  MpGameTimeMs = ms ? ms : 1;
  // This machine ended the game on its own a moment before the host did.
  if (gBlockWithoutHostTime && GameInfo.MenuState == 13) AppendMpLog(true);
  // Cleared in either case, so a later time cannot touch the log again.
  gBlockWithoutHostTime = false;
}
