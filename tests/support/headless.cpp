#include "support/headless.h"

#include <SDL_mixer.h>

#include <cstdlib>

void setEnvironment(const char* name, const char* value)
{
    if (value == nullptr) {
        unsetenv(name);
    } else {
        setenv(name, value, 1);
    }
}

void useHeadlessDrivers()
{
    setEnvironment("SDL_VIDEODRIVER", "dummy");
    setEnvironment("SDL_AUDIODRIVER", "dummy");
    setEnvironment("SDL_RENDER_DRIVER", "software");
    setEnvironment("SDL_DISKAUDIOFILE", nullptr);
}

void forgetMixerDevice()
{
    while (Mix_QuerySpec(nullptr, nullptr, nullptr) != 0) {
        Mix_CloseAudio();
    }
}
