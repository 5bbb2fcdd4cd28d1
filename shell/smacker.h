#pragma once
// The movie player and the movie sequences. A movie plays into a
// screen-sized 8-bit surface and is drawn centred on the primary surface;
// its end reaches the main loop as window message 0x400 (finished) or 0x402
// (failed to start). The intro-movie mode plays the rows of the movie-state
// table: the logo, then the first cinematic, then the menus.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/movie.h"

constexpr uint32_t kMovieFinishedMessage = 0x400;
constexpr uint32_t kMovieFailedMessage = 0x402;

struct MoviePaletteEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t flags = 0;
};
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
  void SmackerMovieRenderFrame(int target);
  void SmackerMovieBlit(int target);

  // The screen-sized 8-bit picture the frames are decoded into.
  std::vector<uint8_t> surface;
  int surfaceWidth = 0;
  int surfaceHeight = 0;
  int timerRunning = 0;
  int playing = 0;
  std::atomic<int> frameDue{0};
  plat::Movie* smack = nullptr;
  int surfaceType = 0;  // 0: 8-bit
  uint32_t timerId = 0;
  std::string fileName;
};

// Blit targets.
constexpr int kMovieTargetPrimary = 0;

extern SmackerMovie* CurrentMovie;
extern SmackerMovie* MovieObject;
extern int SmackerHasSound;
extern MoviePaletteEntry MoviePalette[256];
extern int MovieState;

// The movie's sound volume (0..0x8000, the sound track as recorded at
// 0x8000) for an effects volume in hundredths of a decibel.
int MovieVolumeFromEffects(int effectsVolume);

void ResetMovieState();
void SetMovieState(int n);
int GetMovieState();
void PlayMovie(const char* fileName);
void StopMovie();
// The file name of a movie: name, "sml" on a low-specification machine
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
void ClearCurrentMovie();

// Display seam: the primary surface and its palette as the movie player
// uses them, until the display module provides them. The seam keeps a
// ScreenWidth x ScreenHeight picture and the palette last set.
void MovieFillScreen(uint8_t index);
void MovieBlitToScreen(const uint8_t* pixels, int pitch, int x, int y, int width, int height);
void MovieGetSystemPalette(MoviePaletteEntry out[256]);
void MovieSetScreenPalette(const MoviePaletteEntry entries[256]);
const std::vector<uint8_t>& MovieSeamScreen();
const MoviePaletteEntry* MovieSeamPalette();

void SmackerReset();
