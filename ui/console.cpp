// The message console along the top of play, and the lines typed into it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "missions/script.h"
#include "net/comm.h"
#include "net/gamemsg.h"
#include "shell/ExtnText.h"
#include "shell/army.h"
#include "shell/audio.h"
#include "shell/directdraw.h"
#include "shell/display.h"
#include "shell/gameframe.h"
#include "shell/gameinfo.h"
#include "shell/input.h"
#include "shell/sprite.h"
#include "shell/text.h"
#include "shell/timer.h"
#include "ui/dashboard.h"
#include "ui/options.h"
#include "units/copter.h"
#include "units/unit.h"
#include "world/item.h"
#include "world/itemkind.h"

MessageConsole* Console = nullptr;
int ConsoleTyping = 0;
int PlayerInvulnerable = 0;
int MarkedTextShown = 0;

namespace {

void Sound(int row) { PlaySfx(row, 0, 0, 0, 0); }

constexpr int kMaxLineChars = 127;

// Adds one finished line at the bottom. When the store is full the oldest line drops out and the
// others move up one place; the ranges overlap, hence memmove.
void StoreLine(MessageConsole* c, const char* line) {
  if (c->lineCount >= kConsoleLines) {
    std::memmove(c->lines[0], c->lines[1], sizeof c->lines[0] * (kConsoleLines - 1));
    c->lineCount = kConsoleLines - 1;
  }
  std::snprintf(c->lines[c->lineCount], kConsoleLineBytes, "%s", line);
  ++c->lineCount;
  // ConsoleAddText sets this to 0 first, so it ends as the number of lines in the newest message,
  // which a folded console still shows.
  ++c->minLines;
}

bool InsideRect(const Rect& r) { return PointInRect(r, PackPoint(MouseState.pointerX, MouseState.pointerY)); }

// The fold and team-chat buttons: true on a release after a press.
bool ConsoleButton(const Rect& rect, int32_t* state, int32_t* pressed) {
  // Leaving the rectangle forgets the press, so dragging off and back does not click. The state is
  // also the picture index used by Draw: 0 away, 1 under the pointer, 2 pressed.
  if (!InsideRect(rect)) {
    *state = 0;
    *pressed = 0;
    return false;
  }
  HudHover = 1;
  if (MouseState.leftDown && MouseState.leftChanged) {
    *pressed = 1;
    *state = 2;
    return false;
  }
  if (!MouseState.leftDown && *pressed) {
    *pressed = 0;
    *state = 1;
    return true;
  }
  if (!MouseState.leftDown) *state = 1;
  return false;
}

int CountInsects() {
  int n = 0;
  for (int i = 0; i < WorldItemIndex.count; ++i) {
    const Item* item = WorldItemIndex.entries[i].item;
    if (item && IsCreature(item) && (item->Flags & kItemMap)) ++n;
  }
  return n;
}

void HealLocalUnit(Unit* unit) {
  // Units with no health left are skipped, so healing does not bring back the dead.
  if (unit->item.Health > 0) ItemHeal(&unit->item, 100, nullptr);
}

void TintPalette() {
  static const uint8_t kRed[10][3] = {{255, 220, 220}, {255, 190, 190}, {255, 150, 150}, {255, 110, 110},
                                      {210, 100, 100}, {170, 80, 80},   {130, 60, 60},   {90, 40, 40},
                                      {40, 20, 20},    {20, 0, 0}};
  if (!CurrentPalette) return;
  // Replaces palette entries 206 to 215. The entries and the packed colorRefs describe the same
  // colours and must change together.
  for (int i = 0; i < 10; ++i) {
    PaletteEntry& e = CurrentPalette->entries[206 + i];
    e.red = kRed[i][0];
    e.green = kRed[i][1];
    e.blue = kRed[i][2];
    // Red goes in the low byte: 255, 220, 220 becomes 0xDCDCFF.
    CurrentPalette->colorRefs[206 + i] = kRed[i][0] | (kRed[i][1] << 8) | (kRed[i][2] << 16);
  }
  SetGamePalette(CurrentPalette);
}

void Reply(const char* text, int colour) { DashMessage(text, colour); }

// The typed commands of single play: the text after "!", any letter case.
void TypedCommand(const char* code) {
  const uint32_t now = GameInfo.GameClockMs;
  if (strcasecmp(code, "QUAXLE zub") == 0) {
    // In the first 60 seconds of the game clock the command is dropped without a reply.
    if (now < 60000) return;
    Reply("Nothing can touch you now. Try not to let it go to your head.", ColorYellow);
    PlayerInvulnerable = 1;
  } else if (strcasecmp(code, "QUAXLE vomba") == 0) {
    Reply("Onwards!", ColorBlue);
  } else if (strcasecmp(code, "QUAXLE drisko") == 0) {
    Reply("Somebody send a rescuer, quick!", ColorBlue);
  } else if (strcasecmp(code, "QUAXLE yent") == 0) {
    if (now < 60000) return;
    Reply("A little rest and everyone is as good as new.", ColorWhite);
    SideForEachUnit(LocalArmy, HealLocalUnit);
  } else if (strcasecmp(code, "QUAXLE tromp") == 0) {
    Reply("Bargain Matinee.", ColorYellow);
    GameInfo.CampaignProgress = 6;
    GameInfo.CinematicsSeen = 6;
    // Saved at once, so the changed progress does not depend on a later save.
    SaveOptions();
  } else if (strcasecmp(code, "QUAXLE gandy") == 0) {
    Reply("This was a good day to die.", DashColour(172, 232, 0));
    RunScriptLine("trigger tanwins");
  } else if (strcasecmp(code, "wombat fizzlers") == 0) {
    Reply("Welcome aboard. Mind the paint.", DashColour(255, 190, 190));
    TintPalette();
  }
}

}  // namespace

// Wraps a message to the console's width and stores it line by line. Each line takes characters
// until the next would reach the limit, then is cut at its last blank. A colour other than 0 is
// written as "^" and a colour byte at the head of every line, so wrapped lines keep it. A
// widthLimit of 0 or less turns off the pixel test and leaves only the character limit.
void ConsoleAddText(MessageConsole* c, const char* text, int colour) {
  if (!c || !text) return;
  c->minLines = 0;
  const int limit = c->widthLimit;
  const char* p = text;
  char line[kConsoleLineBytes];
  while (*p) {
    int n = 0;
    if (colour) {
      line[n++] = '^';
      line[n++] = static_cast<char>(colour);
    }
    // The first place after the colour prefix, 2 or 0; the search for a blank must not run back
    // into the prefix.
    const int start = n;
    line[n] = '\0';
    bool cut = false;
    while (*p) {
      line[n] = *p;
      line[n + 1] = '\0';
      // The character is already in the line when it is measured, so the width tested includes it.
      const bool fits = n < kMaxLineChars && (limit <= 0 || GetTextExtent(line, c->font, nullptr) < limit);
      if (fits) {
        ++n;
        ++p;
        continue;
      }
      line[n] = '\0';
      // Back to the last blank; without one the line and the rest are lost.
      int blank = n - 1;
      while (blank >= start && line[blank] != ' ') --blank;
      if (blank < start) return;
      // Steps back to the character after the blank. With n at 10 and the blank at 6, p goes back
      // 3 and characters 7, 8 and 9 are read again for the next line.
      p -= n - blank - 1;
      int end = blank;
      while (end > start && line[end - 1] == ' ') --end;
      line[end] = '\0';
      while (*p == ' ') ++p;
      cut = true;
      break;
    }
    if (!cut) line[n] = '\0';
    StoreLine(c, line);
  }
}

MessageConsole::MessageConsole() {
  focusable = 0;
  LoadFont(font);
  TextSize size{0, 0};
  GetTextExtent("A", font, &size);
  lineHeight = size.cy + 4;
  caretWidth = GetTextExtent("_", font, nullptr);
  for (int n = 0; n < 4; ++n)
    for (int f = 0; f < 3; ++f) pictures[n][f] = GetSprite(10, 2 + n, f, 0, 0);
  static const int kShades[4][3] = {{180, 217, 164}, {63, 138, 47}, {20, 21, 18}, {40, 89, 30}};
  for (int i = 0; i < 4; ++i) shades[i] = DashColour(kShades[i][0], kShades[i][1], kShades[i][2]);
  // Comes last because it needs the line height and the button pictures.
  Layout();
}

// Derives every rectangle from the screen width, the pictures and the number of rows shown, so it
// must run again whenever shown changes. It also sets widthLimit, the wrapping width for new
// messages; lines already stored are not wrapped again.
void MessageConsole::Layout() {
  Sprite* fold = pictures[0][0];
  const int fx = kRadarCentreX + 70, fy = 18;
  foldRect = Rect{fx, fy, fx + (fold ? fold->size.right : 16), fy + (fold ? fold->size.bottom : 16)};
  box = Rect{foldRect.right + 1, 19, ScreenWidth - 156, lineHeight * shown + 2 * 2 + 20};
  textArea = Rect{box.left + 8, 21, box.right - 8, box.bottom - 2};
  widthLimit = textArea.right - textArea.left;
  teamRect = Rect{ScreenWidth - 156 + 2, 17, ScreenWidth - 156 + 2 + 16, 17 + 16};
  if (Sprite* t = pictures[2][0]) teamRect.right = teamRect.left + t->size.right, teamRect.bottom = 17 + t->size.bottom;
  SetRect(box.left, box.top, box.right - box.left, box.bottom - box.top);
}

void MessageConsole::Destroy(int flags) {
  // Stops characters from reaching a console that is going away, but leaves a handler that someone
  // else has installed.
  if (CharHandler == ConsoleCharHandler) CharHandler = nullptr;
  ConsoleTyping = 0;
  UIWidget::Destroy(flags);
}

void MessageConsole::Empty() {
  lineCount = 0;
  typed[0] = '\0';
  ConsoleTyping = 0;
  fold = kConsoleFolded;
  shown = 1;
  minLines = 1;
  teamChat = 0;
  if (CharHandler == ConsoleCharHandler) CharHandler = nullptr;
  Layout();
}

void MessageConsole::Update() {
  UIWidget::Update();
  if (ActionPressed(kActionConsoleTyping) && !ConsoleTyping) {
    Sound(0);
    CharHandler = ConsoleCharHandler;
    ConsoleTyping = 1;
    // The typed line takes the first row, so a folded console shrinks to that row alone until a
    // new message arrives.
    minLines = 1;
    typed[0] = '\0';
  }
  // Steps follow the game clock while the event system is on and the plain timer otherwise.
  const uint32_t now = GameInfo.EventSystemOn ? GameInfo.GameClockMs : ReadTimerMs();
  if (ConsoleButton(foldRect, &foldState, &foldPressed)) {
    // A click during the movement turns it round from the row it has reached.
    fold = fold == kConsoleUnfolded || fold == kConsoleUnfolding ? kConsoleFolding : kConsoleUnfolding;
    nextStep = now + stepPeriod;
  }
  // The mode is tested first, so in single play the undrawn team button neither takes clicks nor
  // sets HudHover.
  if (GameInfo.NetworkMode != 0 && ConsoleButton(teamRect, &teamState, &teamPressed)) teamChat = !teamChat;
  // want is the height when unfolded, least the height when folded. Both stay at 1 or more, so the
  // box keeps a row even with no messages.
  const int want = std::clamp(lineCount, 1, kConsoleLines);
  const int least = std::clamp(minLines, 1, kConsoleLines);
  switch (fold) {
    case kConsoleUnfolded:
      // New lines open the box a row at a time, while a drop in the line count takes effect at
      // once.
      if (shown < want) {
        fold = kConsoleUnfolding;
        nextStep = now + stepPeriod;
      } else {
        shown = want;
      }
      break;
    case kConsoleUnfolding:
      // At most one row per call, however late the call comes.
      if (now >= nextStep) {
        nextStep = now + stepPeriod;
        if (shown < want) ++shown;
        if (shown >= want) {
          shown = want;
          fold = kConsoleUnfolded;
        }
      }
      break;
    case kConsoleFolding:
      if (now >= nextStep) {
        nextStep = now + stepPeriod;
        if (shown > least) --shown;
        if (shown <= least) fold = kConsoleFolded;
      }
      break;
    default:
      // A folded console jumps straight to the height of the newest message, without steps.
      shown = least;
      break;
  }
  Layout();
}

void MessageConsole::Draw(const Rect*) {
  UnlockSurface();
  const int foldPicture = fold == kConsoleUnfolded || fold == kConsoleUnfolding ? 1 : 0;
  LockSurface(DrawSurface);
  DrawSprite(pictures[foldPicture][std::clamp(foldState, 0, 2)], foldRect.left, foldRect.top, 0);
  if (GameInfo.NetworkMode != 0)
    DrawSprite(pictures[teamChat ? 2 : 3][std::clamp(teamState, 0, 2)], teamRect.left, teamRect.top, 0);
  const uint32_t now = GameInfo.GameClockMs;
  // Chosen again every 4 seconds of game time: the background is darkened at 15 frames a second or
  // more and filled with black below that.
  if (now >= nextReview) {
    darken = FramesPerSecond >= 15;
    nextReview = now + 4000;
  }
  if (box.right <= box.left) return;
  if (darken) {
    ShadeRect(box);
  } else {
    // The surface is unlocked around the fill and locked again for the frame and text that follow.
    UnlockSurface();
    FillRect(box, ColorBlack);
    LockSurface(DrawSurface);
  }
  // The right and bottom of box lie one past its last pixel, so the frame is drawn one pixel
  // inside them.
  const Rect outer{box.left, box.top, box.right - 1, box.bottom - 1};
  DrawHLine(outer.top, outer.left, outer.right, shades[0]);
  DrawVLine(outer.left, outer.top, outer.bottom, shades[0]);
  DrawHLine(outer.bottom, outer.left, outer.right, shades[2]);
  DrawVLine(outer.right, outer.top, outer.bottom, shades[2]);
  DrawHLine(outer.top + 1, outer.left + 1, outer.right - 1, shades[1]);
  DrawVLine(outer.left + 1, outer.top + 1, outer.bottom - 1, shades[1]);
  DrawHLine(outer.bottom - 1, outer.left + 1, outer.right - 1, shades[3]);
  DrawVLine(outer.right - 1, outer.top + 1, outer.bottom - 1, shades[3]);
  int row = 0;
  if (ConsoleTyping) {
    char withCaret[kConsoleTypedMax + 2];
    std::snprintf(withCaret, sizeof withCaret, "%s_", typed);
    DrawTextClipped(textArea.left, textArea.top, withCaret, font, textArea, ColorWhite);
    ++row;
  }
  const int rows = shown - row;
  const int first = std::max(0, lineCount - rows);
  for (int i = first; i < lineCount; ++i, ++row)
    DrawTextClipped(textArea.left, textArea.top + row * lineHeight, lines[i], font, textArea, ColorWhite);
}

// Edits the typed line while ConsoleTyping is on. Sound 0 marks an accepted key and sound 1 a
// refused one; other control characters are ignored silently.
void ConsoleCharHandler(int character, int, int) {
  MessageConsole* c = Console;
  if (!c) return;
  if (character == '\r' || character == '\n') {
    ConsoleSubmitLine(c);
    return;
  }
  const size_t length = std::strlen(c->typed);
  if (character == 8) {
    if (length == 0) {
      Sound(1);
    } else {
      c->typed[length - 1] = '\0';
      Sound(0);
    }
    return;
  }
  if (character < 32 || character > 255 || character == 127) return;
  // "^" is refused because it starts a colour code in console text.
  if (character == '^' || length > kMaxLineChars) {
    Sound(1);
    return;
  }
  c->typed[length] = static_cast<char>(character);
  c->typed[length + 1] = '\0';
  // The character is added first and then measured, and taken out again if the line would leave no
  // room for the caret.
  if (GetTextExtent(c->typed, c->font, nullptr) > c->widthLimit - c->caretWidth) {
    c->typed[length] = '\0';
    Sound(1);
  } else {
    Sound(0);
  }
}

void ConsoleSubmitLine(MessageConsole* c) {
  if (!c || !ConsoleTyping) return;
  // Typing ends before the line is handled, so a second call does nothing until typing starts
  // again.
  ConsoleTyping = 0;
  if (CharHandler == ConsoleCharHandler) CharHandler = nullptr;
  Sound(0);
  // The answer replaces the typed text, so it is shown, and in a network game sent, like any typed
  // line.
  if (std::strcmp(c->typed, "!zorp") == 0) std::snprintf(c->typed, sizeof c->typed, "Insects=%d", CountInsects());
  const bool net = GameInfo.NetworkMode != 0;
  // A player name and a typed line together can outgrow a console line; the
  // chat line is cut to the chat message's room.
  char line[64 + 2 + kConsoleTypedMax + 1];
  if (net) {
    // A slot outside 0 to 3 gives an empty name instead of reading past the players.
    const int slot = gpComm->localSlot;
    std::snprintf(line, sizeof line, "%s: %s", slot >= 0 && slot < 4 ? gpComm->players[slot].name : "", c->typed);
  } else {
    std::snprintf(line, sizeof line, "%s", c->typed);
  }
  // Shown here in both modes, which is why the team loop below can leave out the local slot.
  ConsoleAddText(c, line, 0);
  if (net) {
    if (!c->teamChat) {
      SendChat(line, 0);
    } else {
      // Team chat goes separately to each other slot in use that has a positive dpId and is allied
      // with the local army.
      for (int slot = 0; slot < 4; ++slot) {
        const CommPlayer& p = gpComm->players[slot];
        if (slot != gpComm->localSlot && p.inUse && p.dpId > 0 && GetArmyAlliance(LocalArmy, slot))
          SendChatTo(line, slot);
      }
    }
  } else if (c->typed[0] == '!' && c->typed[1] && GetArmyCopter(LocalArmy)) {
    // Commands run only in single play and while the local army has a copter; the "!" is not
    // passed on.
    TypedCommand(c->typed + 1);
  }
  // Cleared last, since the command above still reads from this buffer.
  c->typed[0] = '\0';
}
