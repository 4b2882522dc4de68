/*
 * Prepares a process to run SDL with no display or sound card: one table of settings is applied
 * here or handed to a child process, and the mixer's count of openings is brought back to zero.
 */
#include "support/headless.h"

#include <SDL_mixer.h>

#include <cstdlib>

void setEnvironment(const char* name, const char* value)
{
#ifdef _WIN32
    // Windows' C runtime has no setenv; an empty value removes the variable.
    (void)_putenv_s(name, value == nullptr ? "" : value);
#else
    if (value == nullptr) {
        unsetenv(name);
    } else {
        setenv(name, value, 1);
    }
#endif
}

const EnvironmentSettings& headlessEnvironment()
{
    static const EnvironmentSettings settings = {
        {"SDL_VIDEODRIVER", "dummy"},
        {"SDL_AUDIODRIVER", "dummy"},
        {"SDL_RENDER_DRIVER", "software"},
        {"SDL_DISKAUDIOFILE", nullptr},
    };
    return settings;
}

void useHeadlessDrivers()
{
    for (const auto& [name, value] : headlessEnvironment()) {
        setEnvironment(name.c_str(), value);
    }
}

void forgetMixerDevice()
{
    // Mix_QuerySpec returns how many times the device was opened and each close undoes one, so two
    // openings take two turns.
    while (Mix_QuerySpec(nullptr, nullptr, nullptr) != 0) {
        Mix_CloseAudio();
    }
}
