#pragma once

#include <cstddef>
#include <cstdint>

// The bytes of a zlib stream, in pieces (a PNG splits its picture's data
// over IDAT chunks): each call gives the next piece, false after the last.
class StreamPieces {
public:
    virtual bool next(const std::uint8_t*& begin, const std::uint8_t*& end) = 0;

protected:
    ~StreamPieces() = default;
};

// False when the zlib stream would inflate to more than maxBytes, or breaks
// a rule of zlib or deflate that the inflater refuses too (a header of no
// deflate stream or with a preset dictionary, a block type or a code that
// does not exist, a Huffman code over-subscribed or incomplete, a distance
// further back than what came before). Nothing is inflated: the stream's
// codes are followed for the sizes they give, so this takes a fraction of
// the inflater's time and no memory. A stream that stops short is not
// refused: what it lacks costs the inflater nothing.
bool inflatesToAtMost(StreamPieces& pieces, std::uint64_t maxBytes);
