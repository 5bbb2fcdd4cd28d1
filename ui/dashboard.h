#pragma once
// The dashboard over the game view during play: the radar with its markers
// and gauges, the item selector, the button bar, the talking heads and the
// message console with its typed commands. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "shell/timer.h"
#include "ui/UIWidget.h"
#include "ui/pointer.h"

struct SaveStream;
struct Item;
struct Copter;
struct Sprite;

// ---------------------------------------------------------------------------
// Radar panel, markers and gauges

constexpr int kRadarCentreX = 86;
constexpr int kRadarCentreY = 86;
constexpr int kRadarRadius = 56;
constexpr int kRadarRadiusSquared = 3136;
constexpr int kMaxObjectiveMarkers = 150;
constexpr int kMaxSonarBuoys = 100;
// Item state flag: the item carries a radar marker.
constexpr uint32_t kStateRadarMarker = 0x4000;

struct ObjectiveMarker {
  int32_t x;
  int32_t y;
  Item* object;
  uint32_t objectUid;  // the object is used only while this uid still names it
};
struct ObjectiveMarkerList {
  ObjectiveMarker entries[kMaxObjectiveMarkers];
  int32_t count;
};
extern ObjectiveMarkerList ObjectiveMarkers;

struct SonarEntry {
  Item* buoy;
  int32_t pulse;
  uint32_t uid;  // the buoy is used only while this uid still names it
};
struct SonarList {
  SonarEntry entries[kMaxSonarBuoys];
  int32_t count;
};
extern SonarList SonarBuoys;

// Power-up timers of the gauges (game-clock milliseconds).
extern uint32_t BladesTimerStart, BladesTimerEnd, ChaffTimerStart, ChaffTimerEnd;

enum : int32_t { kGaugeHealth = 0, kGaugeBlades = 1, kGaugeChaff = 2 };
struct RadarGauge {
  int32_t kind;
  int32_t definitionHealth2;  // twice the copter type's definition health, 0 until known
  int32_t centreX, centreY;
  int32_t innerRadius, outerRadius;
  uint8_t fill, edge, frameLight, frameDark;
  int32_t blinkOn;
  uint32_t blinkPeriod;
  uint32_t nextBlink;
  int32_t labelFont;
  const char* label;
  Rect labelRect;
  uint8_t labelColour;
};

class RadarPanel : public UIWidget {
 public:
  RadarPanel();
  void Destroy(int flags) override;
  void Draw(const Rect* clip) override;
  void Update() override {}
  void SetFocus(int) override {}
  void Reset();

  RadarGauge gauges[3];
  Sprite* overlay = nullptr;  // 100
  Sprite* shading = nullptr;  // 101
  Sprite* spare = nullptr;    // 102, loaded, never drawn
  int32_t ring[32][2];
  int32_t blipBlink = 0;
  uint32_t nextBlipBlink = 0;
  int32_t markerBlink = 0;
  uint32_t sonarStepTime = 0;
  int32_t sonarLimit = 28;
  int32_t sonarReach = 600;
  uint8_t sideColours[5], green, markerColour, beaconA, beaconB, lowHealth, outline, sonarShades[6];
  // The units' blips of the last draw, where and in which colour.
  struct Blip {
    int16_t x, y;
    uint8_t colour;
  };
  std::vector<Blip> shownBlips;

 private:
  void DrawGauge(RadarGauge* g, const Copter* copter);
  void DrawOutline(const Item* self);
  void DrawSonar(const Item* self);
  void DrawBlips(Copter* copter);
  void DrawMarkers(const Item* self);
};

// Where a map offset from the copter lies on the radar; false when off it.
bool RadarPoint(int dx, int dy, int* x, int* y);
void RadarAddMarker(int x, int y, Item* object);
void RadarRemoveMarker(int x, int y, Item* object);
void RadarMarkFlaggedObjects();
int RadarSaveMarkers(SaveStream* stream);
int RadarLoadMarkers(SaveStream* stream);
// A sonar buoy come down on deep water joins the radar's sonar list.
void RadarAddSonarBuoy(Item* buoy);
void DashStartBladesTimer(uint32_t end);
void DashStartChaffTimer(uint32_t end);
void UnpackPoint(uint32_t packed, int* x, int* y);
// The unit the radar has locked onto, 0 none.
extern uint32_t RadarTargetUid;

// ---------------------------------------------------------------------------
// Item selector and button bar

constexpr int kSelectorSlots = 16;
class ItemSelectPanel : public UIWidget {
 public:
  ItemSelectPanel();
  void Destroy(int flags) override;
  void Draw(const Rect* clip) override;
  void Update() override;
  void SetFocus(int) override {}
  void Reset();

  Sprite* frames[8] = {};  // 120..127
  int32_t step = 8;
  Rect slotRects[kSelectorSlots] = {};
  int32_t slotHover[kSelectorSlots] = {};
  int32_t slotPressed[kSelectorSlots] = {};
  int32_t labelFont = 6;
  int32_t labelHeight = 0;
  uint8_t fillIdle = 0, fillSelected = 0;
  // What the last draw showed in each slot: the icon's picture number (-1
  // none), the bar's fill per thousand (-1 no bar), and the chosen slot.
  int32_t shownIcon[kSelectorSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int32_t shownFill[kSelectorSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int32_t shownChosen = -1;
};

// The icon number of a weapon type, -1 for none.
int WeaponIconNumber(int weaponType);

struct BarButton {
  Sprite* up = nullptr;
  Sprite* down = nullptr;
  Rect rect = {0, 0, 0, 0};
  int32_t state = 0;
  int32_t pressed = 0;
  const char* tip = "";
  int32_t tipWidth = 0;
  void (*action)() = nullptr;
};
class ButtonBarPanel : public UIWidget {
 public:
  ButtonBarPanel();
  void Destroy(int flags) override;
  void Draw(const Rect* clip) override;
  void Update() override;
  void SetFocus(int) override {}
  void Reset();

  BarButton buttons[3];
  Sprite* shadows[2] = {};
  int32_t labelFont = 6;
  int32_t labelHeight = 0;
};

// ---------------------------------------------------------------------------
// Talking heads

struct TalkingHeadMessage {
  int32_t speaker;
  const char* voice;
  const char* caption;
};
constexpr int kTalkQueueSize = 50;

class TalkingHeadPanel : public UIWidget {
 public:
  TalkingHeadPanel();
  void Destroy(int flags) override;
  void Draw(const Rect* clip) override;
  void Update() override;
  void SetFocus(int) override { visible = 1; }
  void KillFocus() override { visible = 0; }
  void Reset();
  void Queue(int number);
  void Stop();

  std::vector<TalkingHeadMessage> records;
  std::vector<char> text;
  Sprite* panel = nullptr;
  Sprite* shadow = nullptr;
  Sprite* head[5] = {};
  Sprite* mouth[5][4] = {};
  Sprite* eyes[5] = {};
  Sprite* extra[5][2] = {};
  Sprite* appear[5][13] = {};
  int32_t headX = 0, headY = 86, slideStartX = 0;
  int32_t queue[kTalkQueueSize] = {};
  int32_t queueCount = 0;
  int32_t speaker = 0;
  const char* voice = nullptr;
  const char* caption = nullptr;
  int32_t visible = 0, state = 0, counter = 0;
  uint32_t stepPeriod = 50, nextStep = 0;
  RandomGen random;

 private:
  bool TakeNext();
  void FlushCaptions();
  void Caption(int speakerIndex, const char* text);
};
// Set by Stop Talk while messages wait: the rest go to the console at once.
extern int TalkSkip;
void TalkingHeadQueue(int number);
void TalkingHeadStop();
// True when no talking head speaks or waits.
bool TalkingHeadIdle();
// The mouth shape over a speaking head for the voice's level: 2 wide, 1
// half open, 0 none (the head's own closed mouth).
int TalkingHeadMouthFrame(int level);
// The speaker number of a key of "COM.txt", -1 for none.
int TalkingHeadSpeaker(const char* key);

// ---------------------------------------------------------------------------
// Message console

constexpr int kConsoleLines = 16;
constexpr int kConsoleLineBytes = 129;
constexpr int kConsoleTypedMax = 128;
enum : int32_t { kConsoleFolded = 0, kConsoleUnfolded = 1, kConsoleUnfolding = 2, kConsoleFolding = 3 };

class MessageConsole : public UIWidget {
 public:
  MessageConsole();
  void Destroy(int flags) override;
  void Draw(const Rect* clip) override;
  void Update() override;
  void SetFocus(int) override {}
  void Empty();
  void Layout();

  char typed[kConsoleTypedMax + 1] = {};
  char lines[kConsoleLines][kConsoleLineBytes] = {};
  int32_t lineCount = 0;
  int32_t fold = kConsoleFolded;
  int32_t shown = 1;
  int32_t minLines = 1;
  uint32_t nextStep = 0, stepPeriod = 100;
  int32_t font = 8, lineHeight = 0, caretWidth = 0;
  Rect foldRect = {0, 0, 0, 0};
  int32_t foldState = 0, foldPressed = 0;
  Rect box = {0, 0, 0, 0}, textArea = {0, 0, 0, 0};
  int32_t widthLimit = 0;
  Rect teamRect = {0, 0, 0, 0};
  int32_t teamState = 0, teamPressed = 0, teamChat = 0;
  Sprite* pictures[4][3] = {};  // numbers 2..5, frames 0..2
  uint8_t shades[4] = {};
  int32_t darken = 1;
  uint32_t nextReview = 0;
};

// Set while the message console takes typed text.
extern int ConsoleTyping;
// A typed command's switch: the local army's units take no damage until the
// next mission start.
extern int PlayerInvulnerable;
// A message whose first byte is 1 was shown as its marked text.
extern int MarkedTextShown;
extern MessageConsole* Console;

void DashMessage(const char* text, int colour);
void ConsoleAddText(MessageConsole* console, const char* text, int colour);
void ConsoleCharHandler(int character, int, int);
void ConsoleSubmitLine(MessageConsole* console);

// ---------------------------------------------------------------------------
// Dashboard frame

class DashPanel : public UIWidget {
 public:
  DashPanel();
  void Destroy(int flags) override;
  void Update() override;
  void SetFocus(int) override {}
  void Reset();

  RadarPanel* radar = nullptr;
  ItemSelectPanel* selector = nullptr;
  ButtonBarPanel* buttonBar = nullptr;
  TalkingHeadPanel* talkingHead = nullptr;  // null in a network game
  uint8_t copterMissing = 0;
};
extern DashPanel* Dashboard;
// A dashboard control has the pointer over it this frame.
extern int HudHover;

void DashCreate();
void DashReset();
void DashFree();
void DashDraw();
void DashInput();
void DashPeriodicEffect();
// The pointer lies over a dashboard control.
int PointerOverDashboard();
// The drop-cargo rule of the key and the button: landed, or over ground
// that lets cargo fall; else UI sound 1.
void DashDropCargo();
// The player copter when present and in play on the map, else null.
Copter* DashPlayerCopter();
// The palette index nearest to a colour (0 without a palette).
uint8_t DashColour(int red, int green, int blue);
