// Radio messages of single play: a panel slides in, a head speaks the
// mission's recorded lines with its mouth following the voice, and the
// captions go to the console.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "missions/event.h"
#include "net/comm.h"
#include "platform/files.h"
#include "shell/ExtnText.h"
#include "shell/audio.h"
#include "shell/directdraw.h"
#include "shell/display.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/sprite.h"
#include "ui/dashboard.h"
#include "ui/options.h"
#include "units/copter.h"

// Set when a voice is cut short while more messages wait; the next pass through state 5 or 0 then
// turns the waiting ones into captions and clears it.
int TalkSkip = 0;

namespace {

constexpr int kTalkChannel = 16;
constexpr int kQueueLimit = kTalkQueueSize - 1;
constexpr size_t kComFileMax = 1u << 20;
const char* const kSpeakerKeys[5] = {"Brask", "Tovin", "Vessik", "Morvane", "Captain"};

void Sound(int row) { PlaySfx(row, 0, 0, 0, 0); }

void RaiseDone() {
  if (Item* copter = CopterItemOrNull(GetArmyCopter(LocalArmy)))
    EventTrigger(kEventTalkingHeadDone, copter->NameIndex, copter->Uid, 0, 0, 0, 0, 0, 0, 0);
}

TalkingHeadPanel* Panel() { return Dashboard ? Dashboard->talkingHead : nullptr; }

}  // namespace

// Sorts loudness into three bands: up to 10921 gives 0, for which Draw adds no mouth picture, up
// to 21843 gives 1 and anything above gives 2, so 15000 gives 1.
int TalkingHeadMouthFrame(int level) { return level > 21843 ? 2 : level > 10921 ? 1 : 0; }

// The match is exact, letter case included. A speaker of -1 still gets voice and caption, but no
// name and no head.
int TalkingHeadSpeaker(const char* key) {
  for (int i = 0; i < 5; ++i)
    if (std::strcmp(key, kSpeakerKeys[i]) == 0) return i;
  return -1;
}

TalkingHeadPanel::TalkingHeadPanel() {
  focusable = 0;
  panel = GetSprite(10, 200, 0, 0, 0);
  shadow = GetSprite(10, 201, 0, 0, 0);
  // Each speaker has a block of ten sprite numbers: speaker 2 has head 230, mouth 231, eyes 232,
  // extra 233 and appear 234.
  for (int s = 0; s < 5; ++s) {
    head[s] = GetSprite(10, 210 + 10 * s, 0, 0, 0);
    for (int f = 0; f < 4; ++f) mouth[s][f] = GetSprite(10, 211 + 10 * s, f, 0, 0);
    eyes[s] = GetSprite(10, 212 + 10 * s, 0, 0, 0);
    for (int f = 0; f < 2; ++f) extra[s][f] = GetSprite(10, 213 + 10 * s, f, 0, 0);
    for (int f = 0; f < 13; ++f) appear[s][f] = GetSprite(10, 214 + 10 * s, f, 0, 0);
  }
  headX = ScreenWidth - 86;
  slideStartX = ScreenWidth + (shadow ? shadow->size.right / 2 : 60);
  RandomInit(&random, 1);

  std::vector<uint8_t> bytes;
  ChangeToDataDir(GameInfo.MissionFolder);
  if (plat::ReadWholeFile("COM.txt", &bytes, kComFileMax) && !bytes.empty()) {
    text.assign(bytes.begin(), bytes.end());
    // The terminator goes in before any pointer is taken, because growing the vector may move its
    // buffer. It also ends a last field that has no newline after it.
    text.push_back('\0');
    char* p = text.data();
    char* const end = text.data() + text.size() - 1;
    while (p < end) {
      char* fields[3];
      for (char*& field : fields) {
        field = p;
        while (p < end && *p != '|' && *p != '\n') ++p;
        char* stop = p;
        if (p < end) ++p;
        *stop = '\0';
        // Files written on other systems end their lines with CR LF.
        if (stop > field && stop[-1] == '\r') stop[-1] = '\0';
      }
      // The fields are cut in place, so the voice and caption pointers stay valid only while text
      // keeps its buffer. A record's place in the list, from 0, is the number Queue takes.
      records.push_back(TalkingHeadMessage{TalkingHeadSpeaker(fields[0]), fields[1], fields[2]});
    }
  }
}

void TalkingHeadPanel::Destroy(int flags) {
  if (voice) StopChannelSound(kTalkChannel, voice);
  UIWidget::Destroy(flags);
}

// Unlike Stop this hides the panel at once and raises no done event. With nextStep at 0 the next
// Update steps immediately, even if the game clock has started again from a low value.
void TalkingHeadPanel::Reset() {
  if (voice) StopChannelSound(kTalkChannel, voice);
  visible = 0;
  queueCount = 0;
  state = 0;
  counter = 0;
  nextStep = 0;
  voice = caption = nullptr;
  TalkSkip = 0;
}

// A full queue keeps its count at kQueueLimit, so a further number lands in the uncounted last
// slot and is dropped without writing past it.
void TalkingHeadPanel::Queue(int number) {
  queue[queueCount] = number;
  if (queueCount < kQueueLimit) ++queueCount;
}

// The state is left alone, so Update still takes an open panel through its closing steps and
// raises the done event.
void TalkingHeadPanel::Stop() {
  if (voice) StopChannelSound(kTalkChannel, voice);
  queueCount = 0;
}

void TalkingHeadPanel::Caption(int who, const char* words) {
  const char* name = who >= 0 && who < 5 ? GetExtnText(375 + who) : nullptr;
  char line[kConsoleLineBytes * 4];
  if (name) std::snprintf(line, sizeof line, "%s:  %s", name, words ? words : "");
  else std::snprintf(line, sizeof line, "%s", words ? words : "");
  DashMessage(line, ColorWhite);
}

// Takes the first queued message as the current one; numbers the file does
// not hold are passed over.
bool TalkingHeadPanel::TakeNext() {
  while (queueCount > 0) {
    const int number = queue[0];
    std::memmove(queue, queue + 1, sizeof queue[0] * static_cast<size_t>(queueCount - 1));
    --queueCount;
    if (number < 0 || number >= static_cast<int>(records.size())) continue;
    const TalkingHeadMessage& m = records[static_cast<size_t>(number)];
    speaker = m.speaker;
    voice = m.voice;
    caption = m.caption;
    return true;
  }
  return false;
}

void TalkingHeadPanel::FlushCaptions() {
  while (TakeNext()) Caption(speaker, caption);
  // TakeNext has left voice at a message that was never played.
  voice = nullptr;
}

// Takes one step of the state machine per stepPeriod of game time: 0 waits, 1 slides the panel in,
// 2 brings up the head, 3 starts voice and caption, 4 waits for the voice, 5 pauses and picks what
// follows, 6 removes the head, 7 slides the panel out and 8 gives captions alone.
void TalkingHeadPanel::Update() {
  const uint32_t now = GameInfo.GameClockMs;
  if (now >= nextStep) {
    nextStep = now + stepPeriod;
    switch (state) {
      case 0:
        if (queueCount == 0) {
          visible = 0;
        } else if (TalkSkip) {
          FlushCaptions();
          TalkSkip = 0;
        } else if (GameInfo.VoiceVolume < -9999) {
          state = 8;
        } else if (TakeNext()) {
          Sound(4);
          visible = 1;
          // The counter is 1 when state 6 came straight back here for a new message; the panel is
          // still in place then and needs no second slide.
          state = counter != 0 ? 2 : 1;
          counter = 0;
        }
        break;
      case 1:
        if (++counter >= 10) {
          state = 2;
          counter = 0;
        }
        break;
      case 2:
        if (++counter > 19) state = 3;
        break;
      case 3:
        if (voice && *voice) PlaySound(voice, 0, 0, 0, 0, kTalkChannel, 0, 0, 0);
        Caption(speaker, caption);
        state = 4;
        break;
      case 4:
        // A message without a recording moves on at the next step; otherwise the channel has to
        // fall silent first.
        if (!voice || !*voice || !ChannelSoundState(voice, kTalkChannel)) {
          state = 5;
          counter = 0;
        }
        break;
      case 5:
        if (++counter < 2) break;
        if (queueCount == 0 || TalkSkip) {
          // What was skipped is still read: its captions go to the console.
          if (TalkSkip) FlushCaptions();
          RaiseDone();
          Sound(5);
          state = 6;
          // State 2 was last drawn at 19, so counting down from there plays the head's appearance
          // backwards.
          counter = 19;
          queueCount = 0;
          TalkSkip = 0;
          voice = nullptr;
        } else if (TakeNext()) {
          // The panel stays open between queued messages, so a new speaker's head replaces the old
          // one directly.
          state = 3;
        } else {
          state = 6;
          counter = 19;
          RaiseDone();
          Sound(5);
        }
        break;
      case 6:
        if (--counter <= 0) {
          if (queueCount > 0) {
            state = 0;
            counter = 1;
          } else {
            state = 7;
            counter = 9;
          }
        }
        break;
      case 7:
        if (--counter <= 0) {
          state = 0;
          counter = 0;
        }
        break;
      case 8:
        FlushCaptions();
        RaiseDone();
        state = 0;
        break;
      default:
        state = 0;
        break;
    }
  }
  // Tested on every call, not only on timed steps, so a press between two steps counts. With an
  // empty queue the silenced voice alone ends the message.
  if (ActionPressed(kActionStopTalk) && voice && state >= 3 && state <= 5) {
    StopChannelSound(kTalkChannel, voice);
    if (queueCount > 0) TalkSkip = 1;
  }
}

void TalkingHeadPanel::Draw(const Rect*) {
  if (!visible) return;
  LockSurface(DrawSurface);
  int px = headX;
  // The counter is the slide's progress in tenths: from 700 to 554, a counter of 5 gives 700 - 146
  // * 5 / 10 = 627. State 7 counts down and so moves the panel back out.
  if (state == 1 || state == 7) px = slideStartX - (slideStartX - headX) * counter / 10;
  DrawSprite(shadow, px, headY, 0);
  DrawSprite(panel, px, headY, 0);
  if (state == 1 || state == 7) return;
  const int s = speaker;
  if (s < 0 || s >= 5) return;
  if (state == 2 || state == 6) {
    // Only frames 0 to 12 exist. Past 12 the last two alternate: 13 gives frame 11, 14 gives frame
    // 12.
    const int frame = counter > 12 ? 12 - (counter % 2) : std::max(0, counter);
    DrawSprite(appear[s][frame], headX, headY, 0);
    return;
  }
  if (state < 3 || state > 5) return;
  DrawSprite(head[s], headX, headY, 0);
  if (state != 4) return;
  const int shape = TalkingHeadMouthFrame(voice ? GetChannelSoundLevel(voice, kTalkChannel) : 0);
  if (shape > 0) DrawSprite(mouth[s][shape], headX, headY, 0);
  if (RandomNext(&random, 1000) <= 9) DrawSprite(eyes[s], headX, headY, 0);
}

void TalkingHeadQueue(int number) {
  if (TalkingHeadPanel* p = Panel()) p->Queue(number);
}

void TalkingHeadStop() {
  if (TalkingHeadPanel* p = Panel()) p->Stop();
}

// Having no dashboard counts as idle, and so does a message just queued until the next step takes
// it up.
bool TalkingHeadIdle() {
  const TalkingHeadPanel* p = Panel();
  return !p || p->state == 0;
}
