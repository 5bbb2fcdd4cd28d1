#include "shell/audio.h"

bool InitAudio() { return true; }
void ShutdownAudio() {}
void PlaySound(const char*, int, int, int, unsigned) {}
void StopSoundByName(const char*) {}
void PlayMusic(const char*, int) {}
void StopMusic(int) {}
void PlaySfx(int, int, int, int, int) {}
