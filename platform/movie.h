#pragma once
// The video library's calls, over FFmpeg: paletted movies (Smacker, or any
// PAL8 video FFmpeg reads) decoded a frame at a time into an 8-bit picture
// with its palette, the first sound track fed to the mixer.
#include <cstddef>
#include <cstdint>

namespace plat {

struct MovieImpl;

struct Movie {
  int Width = 0;
  int Height = 0;
  int Frames = 0;
  int FrameNum = 0;  // the current frame, 0-based
  // The current frame brings a palette that differs from the one before
  // (always for frame 0).
  int NewPalette = 0;
  uint8_t Palette[256 * 3] = {};  // red, green, blue
  MovieImpl* impl = nullptr;
};

// Opens a movie of the current folder and prepares its first frame; its
// sound goes to the mixer when withSound is set and the mixer is open.
// Null for a missing, unsafe or unreadable file, anything but a regular
// file (a FIFO would block for ever), or one without a paletted video track.
Movie* MovieOpen(const char* name, bool withSound);
// The same over a movie held in memory; the bytes must outlive the movie.
Movie* MovieOpenBytes(const uint8_t* data, size_t size, bool withSound);
void MovieClose(Movie* movie);

// Where MovieDoFrame puts the picture: width x height pixels of pitch
// bytes a row; the movie is drawn at (left, top) and cut to fit.
void MovieToBuffer(Movie* movie, int left, int top, int pitch, int width, int height, uint8_t* pixels);
// Copies the current frame into the buffer.
void MovieDoFrame(Movie* movie);
// Moves to the next frame (the last one stays).
void MovieNextFrame(Movie* movie);
// Non-zero while the current frame's time has not come; frame 0 is due at
// the first call, each next one a frame period later.
int MovieWait(Movie* movie);
// Volume 0..65536 (32768 the track as recorded) and pan 0..65536 (32768
// centre) of the sound tracks in trackMask (bits 13..19).
void MovieVolumePan(Movie* movie, uint32_t trackMask, int volume, int pan);

}  // namespace plat
