#pragma once
// Streamed music: one piece at a time from a PCM wave of "audio/music",
// through a looping buffer of six times the sample rate in bytes that a
// periodic timer refills from the file on its own thread. A piece loops or
// plays once; when a once-only piece has played out the timer posts
// kMusicEndedMessage, whose handler calls StopMusic(1).
#include <atomic>
#include <cstdint>

#include "platform/sound.h"

constexpr uint32_t kMusicEndedMessage = 0x500;

extern char CurrentMusicName[256];
extern int MusicLoop;
extern plat::SoundId MusicBuffer;
extern uint32_t MusicBufferBytes;
extern uint32_t MusicQuarterMs;
extern uint32_t MusicWritePos;
extern int MusicLooping;
extern int MusicDataEnded;
extern int MusicTailActive;
extern uint32_t MusicTailBytes;
extern uint32_t MusicTimerId;
extern int MusicTimerRunning;
extern std::atomic<long> MusicBusy;
extern int32_t LastMusicVolume;

// loop 1 makes the piece loop; any other value plays it once.
void PlayMusic(const char* name, int loop);
// Stops the stream; forget != 0 also empties CurrentMusicName.
void StopMusic(int forget);
// volume 0 means GameInfo.MusicVolume. Silence stops the stream; coming
// back from silence restarts the remembered piece from its beginning.
void SetMusicVolume(int volume, int pan);
// Opens the piece in the current folder, makes the buffer and fills it:
// 0, or -1 when no stream could be made.
int OpenMusicStream(const char* name);
// One refill tick (the timer's callback).
void MusicTimerProc();

// Stops the stream and puts every music setting back to its start (program
// end).
void MusicReset();
