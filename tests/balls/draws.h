#pragma once

#include <cstdlib>
#include <stdexcept>

// The game takes its randomness from the standard rand(). To put a chosen
// value in front of the code, tests look for a seed whose first draws
// satisfy what the case needs, then seed the generator with it.
template <typename Predicate>
unsigned seedWhoseDrawsSatisfy(Predicate wanted)
{
    for (unsigned seed = 1; seed < 50'000'000u; ++seed) {
        std::srand(seed);
        if (wanted()) {
            std::srand(seed);
            return seed;
        }
    }
    throw std::runtime_error("no seed gives the wanted draws");
}

inline bool isOdd(int draw) { return draw % 2 != 0; }
