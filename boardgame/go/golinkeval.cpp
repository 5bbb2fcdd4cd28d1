#include "boardgame/go/golinkeval.h"

int LinkCuttable(uint16_t) { return 0; }
void GroupPointLinksCollect(uint16_t) {}
void LinkMoves(uint16_t, uint16_t* out) { out[0] = 0; }
