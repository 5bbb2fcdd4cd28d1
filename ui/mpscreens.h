#pragma once
// The multiplayer front end: service, names, session list, map choice and
// the set-up room with its player slots and chat.
#include <cstdint>

#include "ui/UIControls.h"

// One player record of the set-up room.
class PlayerSlot : public UIButton {
 public:
  PlayerSlot(int slot, int x, int y, int width, int height, void (*onLeft)(UIWidget*));
  void Draw(const Rect* clip) override;
  void Update() override {}

  int32_t slot;
  uint8_t background;
};

// The set-up room's chat: the stored lines that fit its height (at most
// 16), the last five shown (four while typing), and the typed line.
class ChatBox : public UIWidget {
 public:
  static constexpr int kLineBytes = 129;
  ChatBox(int x, int y, int width, int height);
  ~ChatBox() override;
  void Draw(const Rect* clip) override;
  void Update() override;
  void KillFocus() override;
  // A line in a palette colour (ChatBoxAddLine takes the chat's colour
  // codes).
  void AddLine(const char* text, uint8_t colour);
  void StartTyping();
  void StopTyping();
  // One typed character (Backspace 8, Enter 13).
  void Type(int character);

  char lines[16][kLineBytes] = {};
  uint8_t colours[16] = {};
  int32_t capacity = 5;
  int32_t used = 0;
  char typed[kLineBytes] = {};
  int32_t typing = 0;
  void (*savedHandler)(int, int, int) = nullptr;
};
extern ChatBox* gChatBox;

// A whole text file of a data folder in one tracked allocation; null when it
// cannot be opened.
char* ReadTextFile(const char* fileName, const char* folder);
// The team colour code: team 0 UI green, 1 lime, 2 blue, 3 light grey,
// anything else UI white. Chat colour codes 1-4 are teams 0-3, 0 UI white.
uint8_t TeamColourCode(int team);
// Drops the chosen provider connection and the lists (program end, after the
// session let go of it).
void MpScreensReset();
