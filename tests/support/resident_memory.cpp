#include "support/resident_memory.h"

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>

#include <stdexcept>
#else
#include <unistd.h>

#include <fstream>
#endif

// Each system reports it its own way: Linux in /proc, Windows through the
// process status API (its working set is the resident memory).
long residentKb()
{
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)) == 0) {
        throw std::runtime_error("cannot read the process's memory counters");
    }
    return static_cast<long>(counters.WorkingSetSize / 1024);
#else
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
#endif
}
