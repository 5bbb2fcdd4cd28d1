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
#include "ui/uiscreen_vorn.h"

SmackerMovie* CurrentMovie = nullptr;
SmackerMovie* MovieObject = nullptr;
int SmackerHasSound = 0;
MoviePaletteEntry MoviePalette[256];
int MovieState = -1;

namespace {

constexpr uint32_t kFramePeriodMs = 50;
constexpr uint32_t kSoundTracks[] = {0x2000, 0x4000, 0x8000, 0x10000, 0x20000, 0x40000, 0x80000};
constexpr int kMoviePan = 32758;

// Display seam state.
std::vector<uint8_t> gScreen;
MoviePaletteEntry gScreenPalette[256];

void EnsureScreen() {
  size_t size = static_cast<size_t>(std::max(ScreenWidth, 0)) * static_cast<size_t>(std::max(ScreenHeight, 0));
  if (gScreen.size() != size) gScreen.assign(size, 0);
}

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

SmackerMovie::SmackerMovie(const char* name) : fileName(name ? name : "") {
  if (!SmackerHasSound && AudioReady) SmackerHasSound = 1;
  smack = plat::MovieOpen(fileName.c_str(), SmackerHasSound != 0);
  surfaceWidth = ScreenWidth;
  surfaceHeight = ScreenHeight;
  surface.assign(static_cast<size_t>(std::max(surfaceWidth, 0)) * static_cast<size_t>(std::max(surfaceHeight, 0)), 0);
  surfaceType = 0;
  MovieGetSystemPalette(MoviePalette);
  for (int i = 0; i < 256; ++i) MoviePalette[i].flags = (i >= 10 && i <= 245) ? kPaletteNoCollapse : 0;
}

SmackerMovie::~SmackerMovie() { SmackerMovieClose(); }

void SmackerMovie::SmackerMovieClose() {
  if (timerRunning) {
    plat::KillPeriodicTimer(timerId);
    timerRunning = 0;
  }
  // Released whether or not the timer ever ran, so a movie that failed to
  // start leaves no open file behind.
  if (smack) {
    surface.clear();
    plat::MovieClose(smack);
    smack = nullptr;
  }
}

int SmackerMovie::SmackerMoviePlay() {
  if (!smack) {
    // An unreadable file would otherwise leave the movie modes waiting for
    // an end that never comes.
    if (CurrentMovie == this) FailCurrentMovie();
    return 0;
  }
  if (playing) return 0;
  playing = 1;
  if (CurrentMovie) CurrentMovie->SmackerMovieUpdate();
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
  if (playing && smack && plat::MovieWait(smack) == 0) SmackerMovieRenderFrame(kMovieTargetPrimary);
  return 1;
}

void SmackerMovie::SmackerMovieRenderFrame(int target) {
  // Another window has the keyboard: the movie holds its frame.
  if (!AppActive || !smack) return;
  if (smack->NewPalette && surfaceType == 0) {
    for (int i = 10; i <= 245; ++i) {
      MoviePalette[i].red = smack->Palette[i * 3];
      MoviePalette[i].green = smack->Palette[i * 3 + 1];
      MoviePalette[i].blue = smack->Palette[i * 3 + 2];
    }
    MovieSetScreenPalette(MoviePalette);
  }
  plat::MovieToBuffer(smack, 0, 0, surfaceWidth, surfaceWidth, std::min(surfaceHeight, smack->Height),
                      surface.data());
  plat::MovieDoFrame(smack);
  SmackerMovieBlit(target);
  if (smack->FrameNum + 1 == smack->Frames) {
    playing = 0;
    plat::PostAppMessage(kMovieFinishedMessage);
  } else {
    plat::MovieNextFrame(smack);
  }
}

void SmackerMovie::SmackerMovieBlit(int target) {
  if (!smack) return;
  // The clip rectangle of the movie modes is the whole screen.
  int x = (ScreenWidth - smack->Width) >> 1;
  int y = (ScreenHeight - smack->Height) >> 1;
  if (target == kMovieTargetPrimary) {
    x += ScreenRect.left;
    y += ScreenRect.top;
  }
  MovieBlitToScreen(surface.data(), surfaceWidth, x, y, std::min(smack->Width, surfaceWidth),
                    std::min(smack->Height, surfaceHeight));
}

int MovieVolumeFromEffects(int effectsVolume) {
  return effectsVolume <= -2000 ? 0 : effectsVolume * 3 + 0x8000;
}

void ResetMovieState() { MovieState = 0; }
void SetMovieState(int n) { MovieState = n; }
int GetMovieState() { return MovieState; }

void MovieFileName(char* out, size_t size, const char* name) {
  if (!out || size == 0) return;
  if (!name) name = "";
  bool full = std::strcmp(name, "ostrel") == 0 || std::strcmp(name, "credits") == 0 ||
              std::strcmp(name, "act2") == 0 || std::strcmp(name, "portal") == 0;
  bool small = !full && LowSpecMachine && !LocalAviFlag;
  std::snprintf(out, size, "%s%s.smk", name, small ? "sml" : "");
}

void PlayMovie(const char* fileName) {
  if (!fileName) fileName = "";
  const char* folder = StartsWith(fileName, "ostrel") || StartsWith(fileName, "credits") ? "" : "avi";
  if (!ChangeToDataDir(folder) || !plat::ResolvePath(plat::CurrentDir(), fileName)) {
    plat::PostAppMessage(kMovieFinishedMessage);
    return;
  }
  StopMovie();
  if (StartsWith(fileName, "cine") && fileName[4] >= '0' && fileName[4] <= '9') {
    int n = fileName[4] - '0';
    if (n > GameInfo.CinematicsSeen) {
      GameInfo.CinematicsSeen = n;
      SaveOptions();
    }
  }
  ChangeToDataDir(folder);
  MovieObject = new SmackerMovie(fileName);
  MovieFillScreen(0);
  SetCurrentMovie(MovieObject);
  MovieObject->SmackerMovieSetVolume(MovieVolumeFromEffects(GameInfo.EffectsVolume));
  MovieObject->SmackerMoviePlay();
}

void StopMovie() {
  SmackerMovie* movie = MovieObject;
  MovieObject = nullptr;
  CurrentMovie = nullptr;
  delete movie;
  MovieFillScreen(0);
}

int StartLogoMovie() {
  PlayMovie("ostrel.smk");
  return 1;
}

int FinishLogoMovie() {
  StopMovie();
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

void StopCurrentMovie() {
  if (!CurrentMovie) return;
  CurrentMovie->playing = 0;
  plat::PostAppMessage(kMovieFinishedMessage);
  CurrentMovie = nullptr;
}

void ClearCurrentMovie() { CurrentMovie = nullptr; }

// ---- Display seam ----

void MovieFillScreen(uint8_t index) {
  EnsureScreen();
  std::fill(gScreen.begin(), gScreen.end(), index);
}

void MovieBlitToScreen(const uint8_t* pixels, int pitch, int x, int y, int width, int height) {
  EnsureScreen();
  int x0 = std::max(0, x), y0 = std::max(0, y);
  int x1 = std::min(ScreenWidth, x + width), y1 = std::min(ScreenHeight, y + height);
  for (int row = y0; row < y1; ++row) {
    if (x1 <= x0) break;
    std::memcpy(gScreen.data() + static_cast<size_t>(row) * ScreenWidth + x0,
                pixels + static_cast<size_t>(row - y) * pitch + (x0 - x), static_cast<size_t>(x1 - x0));
  }
}

void MovieGetSystemPalette(MoviePaletteEntry out[256]) { std::copy(gScreenPalette, gScreenPalette + 256, out); }

void MovieSetScreenPalette(const MoviePaletteEntry entries[256]) {
  std::copy(entries, entries + 256, gScreenPalette);
}

const std::vector<uint8_t>& MovieSeamScreen() {
  EnsureScreen();
  return gScreen;
}

const MoviePaletteEntry* MovieSeamPalette() { return gScreenPalette; }

void SmackerReset() {
  StopMovie();
  SmackerHasSound = 0;
  MovieState = -1;
  for (auto& e : MoviePalette) e = MoviePaletteEntry{};
  for (auto& e : gScreenPalette) e = MoviePaletteEntry{};
  gScreen.clear();
}
