#include "shell/smacker.h"

#include "platform/messages.h"
#include "shell/gameproc.h"

namespace {
int gState = 0;
}

void MovieStateReset() { gState = 0; }
void SetMovieSequenceState(int state) { gState = state; }
// No movies yet: report each as finished, which moves the sequence on.
void MovieSequenceStart() { plat::PostAppMessage(0x400); }
void MovieSequenceFinish() { RequestMode(kModeMenus); }
void PlayGameMovie() { plat::PostAppMessage(0x400); }
void PumpMovie() {}
void StopMovie() {}
