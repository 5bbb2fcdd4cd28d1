#pragma once
// The movie player and the movie sequences. A movie plays into a
// screen-sized offscreen surface and is blitted centred to the primary;
// its end reaches the main loop as window message 0x400 (finished) or 0x402
// (failed to start). The intro-movie mode plays the rows of the movie-state
// table: the logo, then the first cinematic, then the menus.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/movie.h"
#include "platform/surface.h"
#include "shell/directdraw.h"

constexpr uint32_t kMovieFinishedMessage = 0x400;
constexpr uint32_t kMovieFailedMessage = 0x402;

// Palette flag of the entries a movie may set (10..245).
constexpr uint8_t kPaletteNoCollapse = 4;

class SmackerMovie {
 public:
  // SmackerMovieOpen.
  explicit SmackerMovie(const char* fileName);
  virtual ~SmackerMovie();
  SmackerMovie(const SmackerMovie&) = delete;
  SmackerMovie& operator=(const SmackerMovie&) = delete;

  void SmackerMovieClose();
  int SmackerMoviePlay();
  void SmackerMovieSetVolume(int volume);
  // Shows the next frame when it is due; always 1.
  virtual int SmackerMovieUpdate();
  void SmackerMovieRenderFrame(plat::Surface* target);
  void SmackerMovieBlit(plat::Surface* target);

  // ScreenWidth x ScreenHeight, system memory, source colour key 0.
  plat::Surface* surface = nullptr;
  int timerRunning = 0;
  int playing = 0;
  std::atomic<int> frameDue{0};
  plat::Movie* smack = nullptr;
  int surfaceType = 0;  // 0: 8-bit
  uint32_t timerId = 0;
  std::string fileName;
};

extern SmackerMovie* CurrentMovie;
extern SmackerMovie* MovieObject;
extern int SmackerHasSound;
// The palette the movie sets: the system palette of its opening, with the
// movie's colours in entries 10..245.
extern PaletteEntry MoviePalette[256];
extern int MovieState;

// The movie's sound volume (0..0x8000, the sound track as recorded at
// 0x8000) for an effects volume in hundredths of a decibel.
int MovieVolumeFromEffects(int effectsVolume);

void ResetMovieState();
void SetMovieState(int n);
int GetMovieState();
void PlayMovie(const char* fileName);
void StopMovie();
// The file name of a movie: name, "sml" on a slow machine
// (not for the logo, credits, act2 and portal), ".smk".
void MovieFileName(char* out, size_t size, const char* name);

// The movie-state table's actions.
int StartLogoMovie();
int FinishLogoMovie();
int StartIntroMovie();
int StartCreditsMovie();
int FinishMovieToMenus();
int ReturnZero();
// Run the start / finish action of the current MovieState row (nothing
// for -1 or a row outside the table).
void MovieSequenceStart();
void MovieSequenceFinish();

void SetCurrentMovie(SmackerMovie* movie);
void PumpCurrentMovie();
void StopCurrentMovie();
// Forgets the current movie without stopping it.
void ClearCurrentMovie();
