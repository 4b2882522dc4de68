#pragma once

#include <ostream>
#include <string>
#include <vector>

// The data of a small picture written as zlib streams by hand, bit by bit:
// as an encoder writes it, and with one rule of zlib (RFC 1950) or deflate
// (RFC 1951) broken, each named after the rule it breaks. The picture is
// 4 x 4 grey pixels, its 20 bytes of scanlines all zero. The breaks come
// before the last row, but for one after it: the check inflates to the
// stream's end, as Debian's libpng does once it has the last row. Only a
// wrong Adler-32 is taken by the check and refused by libpng.
struct ZlibCase {
    const char* name;
    std::string stream;
    bool checkTakes;   // the picture check takes it
    bool libpngTakes;  // Debian's libpng makes the picture of it
};
std::ostream& operator<<(std::ostream& out, const ZlibCase& c);

std::vector<ZlibCase> handWrittenZlibStreams();

// The 4 x 4 grey picture with the stream as its one IDAT chunk.
std::string pictureWithData(const std::string& stream);
