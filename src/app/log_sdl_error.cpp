#include <SDL.h>

#include <cstdio>

#include "app/game.h"
#include "app/report_line.h"

void reportLine(const char* fixedText, const char* detail)
{
    // Nothing is left to tell anyone if standard error itself fails.
    (void)std::fprintf(stderr, "%s%s\n", fixedText, detail);
    // The line must be complete before start-up gives up and the process ends.
    (void)std::fflush(stderr);
}

void logSdlError() { reportLine("[ERROR] SDL: ", SDL_GetError()); }
