#pragma once
#include <cstdint>

struct Rect {
  int32_t left, top, right, bottom;
};

void InitTrigTables();
