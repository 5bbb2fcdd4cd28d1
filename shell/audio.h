#pragma once
// Sound effects, voices and streamed music. (Seam: the sound work replaces
// these.)
bool InitAudio();
void ShutdownAudio();
// Plays a wave file on a sound channel; pos is a packed map point, 0 none.
void PlaySound(const char* name, int channel, int priority, int loop, unsigned pos);
void StopSoundByName(const char* name);
void PlayMusic(const char* name, int loop);
// With forget set the piece's name is forgotten too.
void StopMusic(int forget);
// Plays a code sound effect row at a map position.
void PlaySfx(int row, int flags, int ignored, int x, int y);
