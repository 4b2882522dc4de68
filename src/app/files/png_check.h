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
// most bytes a picture of that size can have, their deflate stream
// inflating to no more than the picture's scanlines, and IEND last.
bool isWholePng(const std::uint8_t* bytes, std::size_t size);
