/*
 * Gives the unit kinds no-op world services and zero values.
 */
#include "world/kindworldseams.h"

void LeaveWreckDecal(Item*) {}
void AnnounceItemCreate(Item*) {}
int ObjectDefinitionValue(int, int) { return 0; }
