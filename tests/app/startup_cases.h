#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Ways for start-up to fail, shared by the in-process tests (which look at
// the handles left behind) and the program tests (which look at the report
// line and the exit status).
struct StartupFailureCase {
    const char* name;
    std::vector<const char*> assets;                            // copied into the working dir
    std::vector<std::pair<const char*, std::string>> files;     // written into it
    std::vector<std::pair<std::string, const char*>> environment;  // over the headless drivers
    std::string report;       // the fixed text of the one line
    bool sdlTextFollows;      // SDL's error text follows the fixed text
    bool window, renderer, bodyTexture, backgroundTexture;  // handles left set
};

inline std::ostream& operator<<(std::ostream& out, const StartupFailureCase& c) { return out << c.name; }

inline const char* const kUnopenableDiskAudio = "/nonexistent-plimbo-folder/audio.raw";

inline const std::vector<StartupFailureCase>& startupFailureCases()
{
    static const std::vector<StartupFailureCase> cases = {
        {"FigureMissing", {"jungle.png", "monkey.wav"}, {}, {},
         "wheres that damn monkey", false, true, true, false, false},
        {"FigureNotAPicture", {"jungle.png", "monkey.wav"}, {{"soda_plimbor.png", "this is no PNG\n"}}, {},
         "wheres that damn monkey", false, true, true, false, false},
        {"BackgroundMissing", {"soda_plimbor.png", "monkey.wav"}, {}, {},
         "wheres that damn jungle", false, true, true, true, false},
        {"AudioDeviceCannotOpen", {"soda_plimbor.png", "jungle.png", "monkey.wav"}, {},
         {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", kUnopenableDiskAudio}},
         "[ERROR] Mix: ", true, false, false, false, false},
        {"NoRendererMeetsTheFlags", {"soda_plimbor.png", "jungle.png", "monkey.wav"}, {},
         {{"SDL_RENDER_DRIVER", nullptr}},
         "[ERROR] SDL: ", true, true, false, false, false},
        {"SdlCannotStart", {"soda_plimbor.png", "jungle.png", "monkey.wav"}, {},
         {{"SDL_VIDEODRIVER", "no-such-video-driver"}},
         "[ERROR] SDL: ", true, false, false, false, false},
    };
    return cases;
}
