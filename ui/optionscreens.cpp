/*
 * Builds four menu screens over the cockpit backdrop and turns what the player sets on them into
 * live settings. Difficulty and gameplay marks stay on the screen until the OK handler copies them
 * out, while a moved volume slider writes its global at once, so the sound screen keeps the old
 * volumes for its way back. The OK handlers call SaveOptions after the copying, since it has to
 * find the new values in the globals. Screens are changed by number through MenuGoTo, or through
 * OverlayGoTo when the sound screen is left during a game.
 */
#include "ui/optionscreens.h"

#include <new>

#include "shell/audio.h"
#include "shell/directdraw.h"
#include "shell/gameinfo.h"
#include "shell/music.h"
#include "shell/sprite.h"
#include "ui/UIText.h"
#include "ui/options.h"
#include "ui/menuscreens.h"

namespace {

UIShadeRect* Shade(UIWidget* screen, int x, int y, int w, int h) {
  auto* s = new UIShadeRect(x, y, w, h);
  s->focusable = 0;
  screen->AddChild(s);
  return s;
}

// The screen's pointer and the child's own flag must agree, so both are set here. The child must
// not be null.
void MakeFocused(UIScreen* screen, UIWidget* child) {
  screen->focusedChild = child;
  child->focused = 1;
}

// --- Options screen

void ToControls(UIWidget*) { MenuGoTo(22); }
void ToSound(UIWidget*) { MenuGoTo(27); }
void ToDifficulty(UIWidget*) { MenuGoTo(23); }
void ToGameplay(UIWidget*) { MenuGoTo(24); }
void OptionsBack(UIWidget*) { MenuGoTo(1); }
void OptionsBackKey(UIScreen*) { OptionsBack(nullptr); }

// --- Difficulty screen

DifficultyScreen* DifficultyOf(UIWidget* w) {
  while (w && w->parent) w = w->parent;
  // The top of the parent chain is the screen. A null widget or a screen of another class gives
  // null, which callers must test.
  return dynamic_cast<DifficultyScreen*>(w);
}

// All three marks are cleared before the chosen one is set, so exactly one stays marked.
// GameInfo.Difficulty is not touched until DifficultyOk.
void ChooseLevel(UIRadioButton* chosen) {
  DifficultyScreen* screen = DifficultyOf(chosen);
  if (!screen) return;
  for (UIRadioButton* r : screen->levels) r->marked = 0;
  chosen->marked = 1;
}

void DifficultyOk(UIWidget* w) {
  DifficultyScreen* screen = DifficultyOf(w);
  MenuClick();
  // The index of the marked row is the difficulty itself: the third row stores 2. With no row
  // marked the old difficulty stands.
  if (screen)
    for (int i = 0; i < 3; ++i)
      if (screen->levels[i]->marked) {
        GameInfo.Difficulty = i;
        break;
      }
  MenuGoTo(21);
  SaveOptions();  // a failure leaves the setting in effect for this run
}

// Leaves without copying any marks, so the globals keep their values.
void SettingsBack(UIWidget*) { MenuGoTo(21); }
void SettingsBackKey(UIScreen*) { SettingsBack(nullptr); }

// --- Gameplay screen

int32_t* const kToggleValues[4] = {&AutoCombatOption, &WeaponReadyOption, &HudButtonsOption, &InfiniteLifeOption};

void GameplayOk(UIWidget* w) {
  while (w && w->parent) w = w->parent;
  auto* screen = dynamic_cast<GameplayOptionsScreen*>(w);
  MenuClick();
  // Rows and globals are paired by index only, so kToggleValues, the toggles and their captions in
  // GameplayOptionsScreen must stay in one order.
  if (screen)
    for (int i = 0; i < 4; ++i) *kToggleValues[i] = screen->toggles[i]->marked ? 1 : 0;
  MenuGoTo(21);
  SaveOptions();
}

// --- Sound screen

int32_t* const kVolumes[3] = {&GameInfo.EffectsVolume, &GameInfo.MusicVolume, &GameInfo.VoiceVolume};

// The volume is stored before the sample plays, so the player hears the new level.
void EffectsMoved(UIHScrollBar* bar) {
  GameInfo.EffectsVolume = SliderToVolume(bar->value);
  PlaySound("RubberDucky.wav", 0, 0, 0, 0, 15, 3, 0, 0);
}

void MusicMoved(UIHScrollBar* bar) {
  // SetMusicVolume is not handed the slider's value, so the global has to be set before the call.
  GameInfo.MusicVolume = SliderToVolume(bar->value);
  SetMusicVolume(0, 0);
}

void VoiceMoved(UIHScrollBar* bar) {
  GameInfo.VoiceVolume = SliderToVolume(bar->value);
  PlaySound("Cap001c.wav", 0, 0, 0, 0, 16, 3, 0, 0);
}

SoundScreen* SoundOf(UIWidget* w) {
  while (w && w->parent) w = w->parent;
  return dynamic_cast<SoundScreen*>(w);
}

// The same screen serves the main menu and a running game, and each has its own screen to go back
// to.
void SoundLeave() {
  if (MenuInGame()) OverlayGoTo(31);
  else MenuGoTo(21);
}

void SoundOk(UIWidget* w) {
  MenuClick();
  // The sliders are read again even if none moved, which rounds a volume to its slider step: -250
  // is shown at position 17 and stored as -300.
  if (SoundScreen* screen = SoundOf(w))
    for (int i = 0; i < 3; ++i) *kVolumes[i] = SliderToVolume(screen->sliders[i]->value);
  SaveOptions();
  SetMusicVolume(0, 0);
  SoundLeave();
}

// Undoes the changes the sliders made while they moved. Nothing is written to the options file,
// and the music is set again because it was already playing at the tried volume.
void SoundBack(UIWidget* w) {
  MenuClick();
  if (SoundScreen* screen = SoundOf(w))
    for (int i = 0; i < 3; ++i) *kVolumes[i] = screen->keptVolumes[i];
  SetMusicVolume(0, 0);
  SoundLeave();
}
void SoundBackKey(UIScreen* s) { SoundBack(s); }

}  // namespace

// Position 0 is silence rather than the -2000 the formula would give. Position 1 gives -1900, 17
// gives -300 and 20 gives 0, full volume.
int32_t SliderToVolume(int position) { return position <= 0 ? -10000 : position * 100 - 2000; }

// The sum is made in 64 bits so that a huge stored volume cannot overflow. Division drops the
// remainder: -250 gives 1750 / 100 = 17. Silence, -10000, gives -80 and is raised to 0, and 500
// gives 25 and is lowered to the top step.
int SliderFromVolume(int32_t volume) {
  const int64_t position = (static_cast<int64_t>(volume) + 2000) / 100;
  if (position < 0) return 0;
  return position > kSliderSteps ? kSliderSteps : static_cast<int>(position);
}

OptionsScreen::OptionsScreen(const char* backdrop, int opaqueFlag) : UIScreen(backdrop, opaqueFlag) {
  const int x = ScreenWidth / 2 - 75;
  static void (*const kActions[7])(UIWidget*) = {ToControls, ToSound,       ToDifficulty, ToGameplay,
                                                 OptionsToMovies, OptionsToTextColumns, OptionsBack};
  static const int kTexts[7] = {54, 55, 56, 57, 58, 59, 3};
  UITextButton* first = nullptr;
  // Captions and actions are matched by index, so a new row needs an entry in both tables and a
  // higher count. Rows lie 50 pixels apart, from 80 down to 380.
  for (int i = 0; i < 7; ++i) {
    UITextButton* b = AddMenuButton(this, kTexts[i], x, 80 + 50 * i, kActions[i]);
    if (!first) first = b;
  }
  MakeFocused(this, first);
  onBack = OptionsBackKey;
}

DifficultyScreen::DifficultyScreen(const char* backdrop, int opaqueFlag) : UIScreen(backdrop, opaqueFlag) {
  AddMenuLabel(this, UITextGet(44), 200, 100, 170, 20);
  Shade(this, 200, 122, 170, 110);
  for (int i = 0; i < 3; ++i) {
    levels[i] = new UIRadioButton(210, 132 + 30 * i, 150, 20, 11 + i, UITextGet(45 + i), ChooseLevel);
    // levels[i] stands for difficulty i. A stored value outside 0 to 2 leaves all three unmarked.
    levels[i]->marked = GameInfo.Difficulty == i;
    AddChild(levels[i]);
  }
  AddMenuButton(this, 6, 410, 100, DifficultyOk);
  // The focus starts on the button that leaves the setting alone.
  AddMenuButton(this, 3, 410, 197, SettingsBack)->SetFocus(1);
  onBack = SettingsBackKey;
}

GameplayOptionsScreen::GameplayOptionsScreen(const char* backdrop, int opaqueFlag) : UIScreen(backdrop, opaqueFlag) {
  AddMenuLabel(this, UITextGet(48), 200, 100, 170, 20);
  Shade(this, 200, 122, 170, 140);
  // The widget ids do not run in row order, while the captions and values do.
  static const int kIds[4] = {22, 24, 23, 25};
  for (int i = 0; i < 4; ++i) {
    // No handler is passed, unlike the difficulty rows: these settings are independent, and
    // marking one must not clear the others.
    toggles[i] = new UIRadioButton(210, 132 + 30 * i, 150, 20, kIds[i], UITextGet(49 + i), nullptr);
    toggles[i]->marked = *kToggleValues[i] != 0;
    AddChild(toggles[i]);
  }
  AddMenuButton(this, 6, 410, 100, GameplayOk);
  AddMenuButton(this, 3, 410, 227, SettingsBack)->SetFocus(1);
  onBack = SettingsBackKey;
}

SoundScreen::SoundScreen(const char* backdrop, int opaqueFlag) : UIScreen(backdrop, opaqueFlag) {
  static const char* const kIcons[6] = {"iconAudioX.bmp", "iconAudio.bmp", "iconMusicX.bmp",
                                        "iconMusic.bmp",  "iconVoiceX.bmp", "iconVoice.bmp"};
  for (int i = 0; i < 3; ++i) {
    // The names lie in pairs, muted first: slider 1 takes entries 2 and 3.
    mutedIcons[i] = LoadScreenSprite(kIcons[2 * i], 0);
    plainIcons[i] = LoadScreenSprite(kIcons[2 * i + 1], 0);
  }
  const int x = (ScreenWidth - 386) / 2;
  static void (*const kMoved[3])(UIHScrollBar*) = {EffectsMoved, MusicMoved, VoiceMoved};
  for (int i = 0; i < 3; ++i) {
    // Kept before any slider can move, as SoundBack restores from it.
    keptVolumes[i] = *kVolumes[i];
    auto* bar = new UIHScrollBar(x, 100 + 40 * i, 386, 21, this, 338);
    bar->value = SliderFromVolume(keptVolumes[i]);
    bar->PlaceThumb();
    bar->focusable = 0;
    // Attached after the thumb is placed, so that opening the screen plays no sample and changes
    // no volume.
    bar->onChange = kMoved[i];
    AddChild(bar);
    sliders[i] = bar;
  }
  const int w = ScreenWidth / 2;
  MakeFocused(this, AddMenuButton(this, 6, w - 75, 230, SoundOk));
  AddMenuButton(this, 3, w - 75, 280, SoundBack);
  onBack = SoundBackKey;
}

SoundScreen::~SoundScreen() {
  DestroyChildren();
  // The icons are no child widgets, so destroying the children does not free them and the screen
  // must do it.
  for (int i = 0; i < 3; ++i) {
    FreeSpritePtr(&mutedIcons[i]);
    FreeSpritePtr(&plainIcons[i]);
  }
}

void SoundScreen::Draw(const Rect* clip) {
  UIScreen::Draw(clip);
  // Sprites need the drawing surface locked. The icons are placed from each slider's own
  // rectangle, so they follow it if it moves, and one that failed to load is left out.
  if (DrawSurface) LockSurface(DrawSurface);
  for (int i = 0; i < 3; ++i) {
    const UIHScrollBar* s = sliders[i];
    if (mutedIcons[i]) DrawSprite(mutedIcons[i], s->rect.left - 30, s->rect.top + 4, 0);
    if (plainIcons[i]) DrawSprite(plainIcons[i], s->rect.right + 10, s->rect.top + 4, 0);
  }
}

namespace {
template <class T>
void Open(const char* palette) {
  OpenScreen<T>(palette, false, "cockpit.bmp", 1);
}
}  // namespace

void CreateOptionsScreen() { Open<OptionsScreen>("cockpit.bmp"); }
void CreateDifficultyScreen() { Open<DifficultyScreen>("cockpit.bmp"); }
void CreateGameplayOptionsScreen() { Open<GameplayOptionsScreen>("cockpit.bmp"); }
// It keeps the palette of the cockpit screen it was opened from.
void CreateSoundScreen() { Open<SoundScreen>(nullptr); }
