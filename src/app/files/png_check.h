#pragma once

#include <cstddef>
#include <cstdint>

// The widest and tallest picture the game will decode. Its own pictures are
// 800 x 600 and 200 x 150; a PNG header can claim up to 2^31 - 1 pixels a
// side, and the decoder reserves memory for all of them before it reads the
// picture's data.
inline constexpr std::uint32_t kMaxPictureSide = 8192;

// True when the bytes are a whole PNG file that the decoder can take
// without reading past the end, looping or reserving more than the pixels
// the file can hold, or inflating more than the picture: the signature, a
// sound IHDR first within kMaxPictureSide, every chunk whole and its CRC
// right, the IDAT chunks one after another and between the least and the
// most bytes a picture of that size can have, their zlib stream inflating
// (by zlib, into a buffer that is thrown away) to no more than the
// picture's scanlines, and IEND last. Its cost is that of inflating the
// picture once, as the decoder does.
//
// What it refuses that Debian's libpng would take: bytes after IEND, and a
// wrong CRC on an ancillary chunk (libpng drops the chunk with a warning).
// In the zlib stream it refuses only what zlib refuses, to the stream's
// end, as libpng does; it takes a stream that ends short or whose Adler-32
// is wrong, which the decoder then deals with. A header that declares a
// smaller window than its matches reach is inflated with zlib's 32 KB
// window and taken, where libpng may refuse it.
bool isWholePng(const std::uint8_t* bytes, std::size_t size);
