#include "ui/options.h"

#include <cstring>

int32_t InfiniteLifeOption = 0;

const KeyBinding DefaultKeyBindings[kInputActionCount] = {
    {200, 0, 0},  // Forward: up
    {208, 0, 0},  // Backward: down
    {203, 0, 0},  // Strafe Left: left
    {205, 0, 0},  // Strafe Right: right
    {22, 0, 2},   // Drop Winch: u
    {18, 0, 4},   // Drop Cargo: e
    {32, 0, 3},   // Beacon: d
    {46, 0, 0},   // Auto-Combat: c
    {57, 0, 1},   // Fire: space
    {48, 0, 0},   // HUD Buttons: b
    {28, 0, 0},   // Stop Talk: enter
    {0, 0, 0},    // raise winch
    {0, 0, 0},    {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
    {14, 0, 0},   // console typing: back space
    {0, 0, 0},    // dismiss
    {12, 0, 0},   // Prior Slot: -
    {13, 0, 0},   // Next Slot: =
    {2, 0, 0},    {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}, {7, 0, 0}, {8, 0, 0}, {9, 0, 0}, {10, 0, 0},
    {11, 0, 0},   // Slot-0: 0
};

void LoadOptions() { std::memcpy(KeyBindings, DefaultKeyBindings, sizeof KeyBindings); }
int SaveOptions() { return 1; }
