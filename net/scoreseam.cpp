#include "net/scoreseam.h"

#include <string>

#include "shell/seamcalls.h"

void SendLoadMsg(int) { SeamCalled("SendLoadMsg"); }
void ClearNetLoadReport() {}
void ClearPlayerGameCounters() {}
void ReportBandwidth() {}
