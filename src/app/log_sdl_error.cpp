#include <SDL.h>

#include <cstdio>

#include "app/game.h"
#include "app/report_line.h"

void reportLine(const char* fixedText, const char* detail)
{
    std::fputs(fixedText, stderr);
    std::fputs(detail, stderr);
    std::fputc('\n', stderr);
    // The line must be complete before start-up gives up and the process ends.
    std::fflush(stderr);
}

void logSdlError() { reportLine("[ERROR] SDL: ", SDL_GetError()); }
