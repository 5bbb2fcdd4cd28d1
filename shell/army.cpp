#include "shell/army.h"

#include "net/comm.h"
#include "shell/gameinfo.h"

int LocalArmy = 0;

int GetMpFlags() { return 0; }

int IsNetHost() { return GameInfo.NetworkMode != 0 && gpComm && gpComm->isHost ? 1 : 0; }
