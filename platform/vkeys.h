#pragma once
#include <cstdint>

// Virtual-key numbers of the keys the keyboard hook looks at.
enum : uint32_t {
  VK_MENU = 0x12,
  VK_F4 = 0x73,
  VK_LWIN = 0x5B,
  VK_RWIN = 0x5C,
  VK_APPS = 0x5D,
};
