/*
 * Shows the outcome of a network game and leads the player onward. The screen builds its text once
 * from the result, the winner and the size of the local team; OK and Back both just set a flag,
 * and the next Update acts on it through MpResultLeave.
 */
#include "net/mpresult.h"

#include <cstdio>

#include "net/comm.h"
#include "shell/ExtnText.h"
#include "shell/directdraw.h"
#include "shell/gameframe.h"
#include "shell/gameinfo.h"
#include "shell/gameproc.h"
#include "ui/UIControls.h"
#include "ui/UIText.h"
#include "ui/menuscreens.h"

namespace {

class MpResultScreen : public UIScreen {
 public:
  MpResultScreen() : UIScreen("monitor.bmp", 1) {
    const int result = MpResult, winner = MpWinnerSlot;
    const Comm& comm = *gpComm;
    const int local = comm.localSlot;
    // Counts the local player too, so 1 means he plays alone; with no valid local slot it stays 0
    // and the texts for a lone player are used.
    int mates = 0;
    for (const CommPlayer& p : comm.players)
      if (local >= 0 && local < 4 && p.inUse && p.team == comm.players[local].team) ++mates;
    const char* entry = UITextGet(MpResultTextId(result, mates < 2));
    FormatExtnText(text_, sizeof text_, entry ? entry : "", winner >= 0 && winner < 4 ? comm.players[winner].name : "");
    auto* label = new (std::nothrow) UILabel(text_, ScreenWidth / 2 - 200, ScreenHeight / 3, 400, 30, 5,
                                             UiColour(255, 255, 0), 0);
    if (label) label->focusable = 0;
    AddChild(label);
    UITextButton* ok = AddMenuButton(this, 6, ScreenWidth / 2 - 75, 400, Ok);
    if (ok) ok->SetFocus(0);
    onBack = Back;
  }
  void Update() override {
    // Acts on the press outside the widget's callback, and the return skips the base update for
    // that frame.
    if (pressed_) {
      pressed_ = false;
      MpResultLeave(MpResult);
      return;
    }
    UIScreen::Update();
  }

 private:
  static void Ok(UIWidget*) {
    if (auto* s = dynamic_cast<MpResultScreen*>(CurrentScreen)) s->pressed_ = true;
  }
  static void Back(UIScreen*) { Ok(nullptr); }
  char text_[256] = {};
  bool pressed_ = false;
};

}  // namespace

// A result of 1 with team mates gives 28 and without gives 29; codes other than 0, 1 and 3 share
// the last pair.
int MpResultTextId(int result, bool alone) {
  switch (result) {
    case 0: return alone ? 27 : 26;
    case 1: return alone ? 29 : 28;
    case 3: return 30;
    default: return alone ? 32 : 31;
  }
}

void MpResultLeave(int result) {
  // A session lost after the end (the host left while the result showed,
  // with nobody to take over) has no room to go back to either; a lobby's
  // player then ends, as one who loses his host in a game does.
  RequestMode(gpComm->sessionLost && gpComm->lobbyLaunch ? kModeQuit : kModeMenus);
  GameInfo.NextMenuState = result == 3 || gpComm->sessionLost ? 6 : 11;
  GameInfo.ScreenRebuild = 0;
  PurgeDroppedPlayers();
}

void OpenMpResultScreen() {
  GameInfo.ScreenRebuild = 0;
  OpenScreen<MpResultScreen>("monitor.bmp", false);
}
