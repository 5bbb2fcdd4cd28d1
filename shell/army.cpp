#include "shell/army.h"

#include "net/comm.h"
#include "shell/gameinfo.h"

int GetMpFlags() { return 0; }

int IsNetHost() { return GameInfo.NetworkMode != 0 && gpComm && gpComm->isHost ? 1 : 0; }

int ArmyIsLocalNet(int army) {
  return GameInfo.NetworkMode != 0 && army == LocalArmy ? 1 : 0;
}
