#include "net/lobby.h"

#include "net/scorebox.h"

void LobbyNotifyStart() {}
void LobbyNotifyEnd() {}
void LobbyNotifyResults() { WriteMpLog(); }
