#pragma once

#include <string>
#include <utility>
#include <vector>

using EnvironmentSettings = std::vector<std::pair<std::string, const char*>>;  // null value: unset

// The settings below, for a program started as a separate process.
const EnvironmentSettings& headlessEnvironment();

// Points SDL at drivers that need neither a display nor a sound card: the
// dummy video and audio drivers, and the software renderer, which is the only
// one that can draw into a dummy window.
void useHeadlessDrivers();

// Sets or (with a null value) removes one environment variable.
void setEnvironment(const char* name, const char* value);

// The game leaves its audio device to SDL_Quit, which suits a process that
// ends right after; a test process that starts the game again must also
// reset the mixer's own bookkeeping first.
void forgetMixerDevice();
