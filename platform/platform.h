#pragma once
// The platform layer stands in for the operating system and multimedia
// services. Two backends: SDL (real window and devices, or SDL's dummy
// drivers when headless) and Test (fake clock, injected input, everything
// captured in memory).

namespace plat {

enum class Backend { Sdl, Test };

// Selects the backend and resets every platform module to its start state.
void Init(Backend backend);
bool IsTestBackend();

// Releases SDL and everything the layer opened.
void Shutdown();

}  // namespace plat
