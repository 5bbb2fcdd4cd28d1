/*
 * Defines the mission-end and infinite-life flags, both zero at start.
 */
#include "shell/frameseam16.h"

int32_t MissionEndRequest = 0;
int32_t InfiniteLifeOption = 0;
