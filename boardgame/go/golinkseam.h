#pragma once
// Stand-in for the evaluation of a list of links, not built yet: no link
// offers a keeping or cutting move.
#include <cstdint>

void LinksEvaluateAll(uint16_t* list);
