#pragma once

#include <string>

// A valid RGBA PNG of the largest size the side cap lets through (8192 x
// 8192, black), its data compressed by zlib at level 9 as a PNG writer
// would.
std::string largestPicture();
