#pragma once

#include <cstdint>
#include <vector>

// Leaves out of a whole PNG file (app/files/png_check.h) its compressed
// text (zTXt, iTXt) and its colour profile (iCCP). The decoder inflates each
// of them whole, and a file within the size cap can hold thousands, each
// inflating to megabytes; the game shows none of them and no decoder it uses
// changes a pixel for them. Each chunk carries its own CRC, so the file
// stays whole without them.
void dropCompressedExtras(std::vector<std::uint8_t>& png);
