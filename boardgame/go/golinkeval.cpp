#include "boardgame/go/golinkeval.h"

int LinkCuttable(uint16_t) { return 0; }
void GroupPointLinksCollect(uint16_t) {}
