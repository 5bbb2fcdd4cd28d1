/*
 * Plays one movie at a time on the primary surface and steps through a small table of movie
 * states. PlayMovie builds a SmackerMovie, which decodes into an offscreen surface and blits it
 * centred; PumpCurrentMovie then draws a frame whenever MovieWait allows one. MovieObject owns the
 * movie, while CurrentMovie is the one being pumped and may be cleared sooner. The end or a failed
 * start is posted as a message, and the finish function of the MovieState row frees the movie and
 * requests the next mode.
 */
#include "shell/smacker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/messages.h"
#include "platform/mmtimer.h"
#include "shell/audio.h"
#include "shell/directdraw.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/gameproc.h"
#include "shell/winmain.h"
#include "ui/options.h"
#include "ui/uiscreen_vorn.h"

SmackerMovie* CurrentMovie = nullptr;
SmackerMovie* MovieObject = nullptr;
int SmackerHasSound = 0;
PaletteEntry MoviePalette[256];
// -1 matches no row of kMovieStates, so starting or finishing the sequence then does nothing.
int MovieState = -1;

namespace {

constexpr uint32_t kFramePeriodMs = 50;
constexpr uint32_t kSoundTracks[] = {0x2000, 0x4000, 0x8000, 0x10000, 0x20000, 0x40000, 0x80000};
constexpr int kMoviePan = 32758;

// The system palette: what the screen shows now.
void ReadSystemPalette(PaletteEntry out[256]) {
  const plat::HwPalette* hw = PrimarySurface ? plat::AttachedPalette(PrimarySurface) : nullptr;
  if (hw) {
    // The entries are filled as raw bytes, so PaletteEntry must keep the layout that
    // GetHwPaletteEntries writes.
    plat::GetHwPaletteEntries(hw, 0, 256, reinterpret_cast<uint8_t*>(out));
  } else {
    std::copy(InstalledPalette.entries, InstalledPalette.entries + 256, out);
  }
}

void ApplyMoviePalette() { SetPaletteRange(MoviePalette, 0, 255); }

bool StartsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// The movie failed to start: it goes, and the main loop hears of it.
void FailCurrentMovie() {
  SmackerMovie* failed = CurrentMovie;
  CurrentMovie = nullptr;
  if (MovieObject == failed) MovieObject = nullptr;
  delete failed;
  plat::PostAppMessage(kMovieFailedMessage);
}

struct MovieStateRow {
  int id;
  int (*start)();
  int (*finish)();
};
// Finishing row 0 leads to row 1; finishing row 1 or 4 sets the state to -1 and goes to the menus.
const MovieStateRow kMovieStates[] = {
    {0, StartLogoMovie, FinishLogoMovie},
    {1, StartIntroMovie, FinishMovieToMenus},
    {2, ReturnZero, ReturnZero},
    {3, ReturnZero, ReturnZero},
    {4, StartCreditsMovie, FinishMovieToMenus},
};

const MovieStateRow* CurrentRow() {
  for (const MovieStateRow& row : kMovieStates)
    if (row.id == MovieState) return &row;
  return nullptr;
}

}  // namespace

// A failed open leaves smack null, which SmackerMoviePlay turns into a failure message.
SmackerMovie::SmackerMovie(const char* name) : fileName(name ? name : "") {
  if (!SmackerHasSound && AudioReady) SmackerHasSound = 1;
  smack = plat::MovieOpen(fileName.c_str(), SmackerHasSound != 0);
  if (PrimarySurface) surface = CreateOffscreenSurface(ScreenWidth, ScreenHeight, kSurfaceSystemMemory, 0);
  surfaceType = 0;
  ReadSystemPalette(MoviePalette);
  // Movie colours go only into entries 10 to 245; the ten at each end keep the system colours read
  // above.
  for (int i = 0; i < 256; ++i) MoviePalette[i].flags = (i >= 10 && i <= 245) ? kPaletteNoCollapse : 0;
}

SmackerMovie::~SmackerMovie() { SmackerMovieClose(); }

// The timer goes first because its callback writes to this object. Handles are cleared once
// released, so the destructor can follow an explicit close.
void SmackerMovie::SmackerMovieClose() {
  if (timerRunning) {
    plat::KillPeriodicTimer(timerId);
    timerRunning = 0;
  }
  // Released whether or not the timer ever ran, so a movie that failed to
  // start leaves no surface or open file behind.
  ReleaseOffscreenSurface(surface);
  surface = nullptr;
  if (smack) {
    plat::MovieClose(smack);
    smack = nullptr;
  }
}

// Returns 1 once the timer runs. After a 0 the object may already be deleted.
int SmackerMovie::SmackerMoviePlay() {
  if (!smack) {
    // An unreadable file would otherwise leave the movie modes waiting for
    // an end that never comes.
    if (CurrentMovie == this) FailCurrentMovie();
    return 0;
  }
  if (playing) return 0;
  playing = 1;
  // Gives the first frame a chance to appear before the timer starts; playing must already be 1 or
  // the update would draw nothing.
  if (CurrentMovie) CurrentMovie->SmackerMovieUpdate();
  // The callback only raises a flag; decoding stays with the callers of SmackerMovieUpdate.
  timerId = plat::StartPeriodicTimer(kFramePeriodMs, [this] { frameDue = 1; });
  if (timerId != 0) {
    timerRunning = 1;
    return 1;
  }
  if (CurrentMovie) FailCurrentMovie();
  return 0;
}

void SmackerMovie::SmackerMovieSetVolume(int volume) {
  if (!SmackerHasSound) return;
  for (uint32_t track : kSoundTracks) plat::MovieVolumePan(smack, track, volume, kMoviePan);
}

int SmackerMovie::SmackerMovieUpdate() {
  if (playing && smack && plat::MovieWait(smack) == 0) SmackerMovieRenderFrame(PrimarySurface);
  return 1;
}

void SmackerMovie::SmackerMovieRenderFrame(plat::Surface* target) {
  // Another window has the keyboard: the movie holds its frame.
  if (!AppActive || !smack || !surface) return;
  bool newPalette = smack->NewPalette && surfaceType == 0;
  if (newPalette) {
    for (int i = 10; i <= 245; ++i) {
      // Three bytes per colour: entry 10 comes from bytes 30 to 32.
      MoviePalette[i].red = smack->Palette[i * 3];
      MoviePalette[i].green = smack->Palette[i * 3 + 1];
      MoviePalette[i].blue = smack->Palette[i * 3 + 2];
    }
    ApplyMoviePalette();
  }
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  int32_t hr = plat::Lock(surface, &bits, &pitch);
  if (hr == plat::kErrSurfaceLost) {
    // A frame whose surface cannot come back is skipped.
    if (plat::RestoreSurface(surface) != plat::kDisplayOk) return;
    if (newPalette) ApplyMoviePalette();
    hr = plat::Lock(surface, &bits, &pitch);
  }
  if (hr != plat::kDisplayOk) return;
  // The row count is capped so that a movie taller than the surface is not decoded past its last
  // row. The lock must last until MovieDoFrame has written the pixels.
  plat::MovieToBuffer(smack, 0, 0, pitch, plat::SurfaceWidth(surface),
                      std::min(plat::SurfaceHeight(surface), smack->Height), bits);
  plat::MovieDoFrame(smack);
  plat::Unlock(surface);
  SmackerMovieBlit(target);
  // FrameNum counts from 0: with 100 frames, 99 is the last. Clearing playing stops further
  // updates from drawing, so the end is posted once.
  if (smack->FrameNum + 1 == smack->Frames) {
    playing = 0;
    plat::PostAppMessage(kMovieFinishedMessage);
  } else {
    plat::MovieNextFrame(smack);
  }
}

void SmackerMovie::SmackerMovieBlit(plat::Surface* target) {
  if (!smack || !surface || !target) return;
  // Half the spare room goes on each side: a 320-wide movie in a 640-wide clip starts at x 160.
  // The primary surface also needs the offset of ScreenRect.
  int x = (ClipRect.right - ClipRect.left - smack->Width) >> 1;
  int y = (ClipRect.bottom - ClipRect.top - smack->Height) >> 1;
  if (target == PrimarySurface) {
    x += ScreenRect.left;
    y += ScreenRect.top;
  }
  plat::BltFast(target, x, y, surface, plat::SurfRect{0, 0, smack->Width, smack->Height}, false);
}

int MovieVolumeFromEffects(int effectsVolume) {
  // Full effects volume 0 gives 32768 and -1000 gives 29768; from -2000 down the movie is silent.
  return effectsVolume <= -2000 ? 0 : effectsVolume * 3 + 0x8000;
}

void ResetMovieState() { MovieState = 0; }
void SetMovieState(int n) { MovieState = n; }
int GetMovieState() { return MovieState; }

void MovieFileName(char* out, size_t size, const char* name) {
  if (!out || size == 0) return;
  if (!name) name = "";
  // These four names never get the "sml" suffix. On a low-spec machine without LocalAviFlag,
  // "cine1" becomes "cine1sml.smk" while "act2" stays "act2.smk".
  bool full = std::strcmp(name, "ostrel") == 0 || std::strcmp(name, "credits") == 0 ||
              std::strcmp(name, "act2") == 0 || std::strcmp(name, "portal") == 0;
  bool small = !full && LowSpecMachine && !LocalAviFlag;
  std::snprintf(out, size, "%s%s.smk", name, small ? "sml" : "");
}

void PlayMovie(const char* fileName) {
  if (!fileName) fileName = "";
  const char* folder = StartsWith(fileName, "ostrel") || StartsWith(fileName, "credits") ? "" : "avi";
  // A missing movie is reported as finished, so whoever waits for the end carries on. A movie
  // already playing is left alone, since StopMovie comes later.
  if (!ChangeToDataDir(folder) || !plat::ResolvePath(plat::CurrentDir(), fileName)) {
    plat::PostAppMessage(kMovieFinishedMessage);
    return;
  }
  StopMovie();
  // The prefix match guarantees that index 4 is at worst the terminator. CinematicsSeen only rises
  // here: after "cine3", playing "cine1" again saves nothing.
  if (StartsWith(fileName, "cine") && fileName[4] >= '0' && fileName[4] <= '9') {
    int n = fileName[4] - '0';
    if (n > GameInfo.CinematicsSeen) {
      GameInfo.CinematicsSeen = n;
      SaveOptions();
    }
  }
  // The constructor opens the bare file name, so the folder is entered again just before it.
  ChangeToDataDir(folder);
  MovieObject = new SmackerMovie(fileName);
  FillSurface(PrimarySurface, 0);
  SetCurrentMovie(MovieObject);
  MovieObject->SmackerMovieSetVolume(MovieVolumeFromEffects(GameInfo.EffectsVolume));
  // Must stay the last use of MovieObject here, as a failed start deletes it and sets the pointer
  // to null.
  MovieObject->SmackerMoviePlay();
}

// Frees the movie through its owner, MovieObject; both pointers are cleared before the delete.
void StopMovie() {
  SmackerMovie* movie = MovieObject;
  MovieObject = nullptr;
  CurrentMovie = nullptr;
  delete movie;
  FillSurface(PrimarySurface, 0);
}

int StartLogoMovie() {
  PlayMovie("ostrel.smk");
  return 1;
}

int FinishLogoMovie() {
  StopMovie();
  // The next MovieSequenceStart will now play the intro.
  MovieState = 1;
  RequestMode(kModeIntro);
  return 1;
}

int StartIntroMovie() {
  ChangeToDataDir("avi");
  char file[64];
  MovieFileName(file, sizeof file, "cine1");
  PlayMovie(file);
  return 1;
}

int StartCreditsMovie() {
  PlayMovie("credits.smk");
  return 1;
}

int FinishMovieToMenus() {
  StopMovie();
  MovieState = -1;
  RequestMode(kModeMenus);
  return 1;
}

int ReturnZero() { return 0; }

void MovieSequenceStart() {
  if (const MovieStateRow* row = CurrentRow()) row->start();
}

void MovieSequenceFinish() {
  if (const MovieStateRow* row = CurrentRow()) row->finish();
}

void SetCurrentMovie(SmackerMovie* movie) { CurrentMovie = movie; }

void PumpCurrentMovie() {
  if (!CurrentMovie) return;
  CurrentMovie->SmackerMovieUpdate();
  CurrentMovie->frameDue = 0;
}

// Ends the movie early with the same message as a normal end. The object is not deleted here:
// MovieObject still holds it until StopMovie.
void StopCurrentMovie() {
  if (!CurrentMovie) return;
  CurrentMovie->playing = 0;
  plat::PostAppMessage(kMovieFinishedMessage);
  CurrentMovie = nullptr;
}

void ClearCurrentMovie() { CurrentMovie = nullptr; }
