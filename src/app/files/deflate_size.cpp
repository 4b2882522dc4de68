#include "app/files/deflate_size.h"

#include <array>

// The rules below are those of zlib (RFC 1950) and deflate (RFC 1951).
namespace {

constexpr int kMaxCodeBits = 15;
constexpr int kFastBits = 9;
// Code lengths 0 to kMaxCodeBits.
constexpr std::size_t kCodeLengthSlots = 16;

// The bits of the stream, least significant first. Past the end it gives
// zeros and remembers that it did.
class BitReader {
public:
    explicit BitReader(StreamPieces& pieces) : pieces_(pieces) {}

    // At least count (up to 32) bits in the buffer.
    void fill(int count)
    {
        while (bitCount_ < count) {
            std::uint64_t byte = 0;
            if (nextByte(byte)) {
                buffer_ |= byte << bitCount_;
            } else {
                pastTheEnd_ += 8;
            }
            bitCount_ += 8;
        }
    }
    [[nodiscard]] std::uint32_t peek() const { return static_cast<std::uint32_t>(buffer_); }
    void drop(int count)
    {
        buffer_ >>= count;
        bitCount_ -= count;
    }
    std::uint32_t bits(int count)
    {
        fill(count);
        const std::uint32_t value = peek() & ((1U << count) - 1U);
        drop(count);
        return value;
    }
    void toByteBoundary() { drop(bitCount_ % 8); }
    // Skips count whole bytes, the buffer first.
    void skipBytes(std::uint64_t count)
    {
        for (; count > 0 && bitCount_ >= 8; --count) {
            drop(8);
        }
        while (count > 0) {
            if (at_ == end_ && !pieces_.next(at_, end_)) {
                pastTheEnd_ += 8;
                return;
            }
            const auto step = static_cast<std::uint64_t>(end_ - at_) < count ? static_cast<std::uint64_t>(end_ - at_)
                                                                            : count;
            at_ += step;
            count -= step;
        }
    }
    // True when more bits were used than the stream holds.
    [[nodiscard]] bool ranOut() const { return pastTheEnd_ > bitCount_; }

private:
    bool nextByte(std::uint64_t& byte)
    {
        while (at_ == end_) {
            if (!pieces_.next(at_, end_)) {
                return false;
            }
        }
        byte = *at_++;
        return true;
    }

    StreamPieces& pieces_;
    const std::uint8_t* at_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    std::uint64_t buffer_ = 0;
    int bitCount_ = 0;
    int pastTheEnd_ = 0;
};

// A canonical Huffman code: how many codes of each length, the symbols in
// code order, and a table of the codes of up to kFastBits bits.
class Huffman {
public:
    // False for a code that inflating refuses: over-subscribed, or
    // incomplete other than a single code of one bit.
    bool build(const std::uint8_t* lengths, int symbols)
    {
        count_.fill(0);
        fast_.fill(0);
        for (int s = 0; s < symbols; ++s) {
            ++count_[lengths[s]];
        }
        count_[0] = 0;
        int left = 1;
        int longest = 0;
        for (int len = 1; len <= kMaxCodeBits; ++len) {
            left = (left << 1) - count_[static_cast<std::size_t>(len)];
            if (left < 0) {
                return false;
            }
            longest = count_[static_cast<std::size_t>(len)] > 0 ? len : longest;
        }
        if (left > 0 && longest > 1) {
            return false;
        }
        // Where each length's symbols begin in code order.
        std::array<std::uint16_t, kCodeLengthSlots> offset{};
        for (std::size_t len = 1; len + 1 < kCodeLengthSlots; ++len) {
            offset[len + 1] = static_cast<std::uint16_t>(offset[len] + count_[len]);
        }
        std::array<std::uint32_t, kCodeLengthSlots> nextCode{};
        std::uint32_t code = 0;
        for (int len = 1; len <= kMaxCodeBits; ++len) {
            code = (code + count_[static_cast<std::size_t>(len) - 1]) << 1;
            nextCode[static_cast<std::size_t>(len)] = code;
        }
        for (int s = 0; s < symbols; ++s) {
            const int len = lengths[s];
            if (len == 0) {
                continue;
            }
            symbol_[offset[static_cast<std::size_t>(len)]++] = static_cast<std::uint16_t>(s);
            const std::uint32_t c = nextCode[static_cast<std::size_t>(len)]++;
            if (len <= kFastBits) {
                std::uint32_t reversed = 0;
                for (int i = 0; i < len; ++i) {
                    reversed |= ((c >> i) & 1U) << (len - 1 - i);
                }
                for (std::uint32_t fill = reversed; fill < fast_.size(); fill += 1U << len) {
                    fast_[fill] = static_cast<std::uint16_t>((s << 4) | len);
                }
            }
        }
        return true;
    }

    // The next symbol, or -1 for bits that are no code.
    int decode(BitReader& in) const
    {
        in.fill(kMaxCodeBits);
        std::uint32_t bits = in.peek();
        const std::uint16_t entry = fast_[bits & ((1U << kFastBits) - 1U)];
        if (entry != 0) {
            in.drop(entry & 15);
            return entry >> 4;
        }
        int code = 0;
        int first = 0;
        int index = 0;
        for (int len = 1; len <= kMaxCodeBits; ++len) {
            code |= static_cast<int>(bits & 1U);
            bits >>= 1;
            const int count = count_[static_cast<std::size_t>(len)];
            if (code - count < first) {
                in.drop(len);
                return symbol_[static_cast<std::size_t>(index + code - first)];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

private:
    std::array<std::uint16_t, kCodeLengthSlots> count_{};
    std::array<std::uint16_t, 288> symbol_{};
    std::array<std::uint16_t, 1U << kFastBits> fast_{};
};

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint32_t, 30> kDistanceBase = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                                         33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

enum class Outcome { Fits, TooMuch, Broken };

// A match: its length (from the length symbol and extra bits), then its
// distance, which reaches no further back than what came before.
Outcome followMatch(BitReader& in, int symbol, const Huffman& distances, std::uint64_t& made, std::uint32_t window)
{
    const auto i = static_cast<std::size_t>(symbol - 257);
    const std::uint32_t length = kLengthBase[i] + in.bits(kLengthExtra[i]);
    const int code = distances.decode(in);
    if (code < 0 || code > 29) {
        return in.ranOut() ? Outcome::Fits : Outcome::Broken;
    }
    const auto d = static_cast<std::size_t>(code);
    const std::uint32_t distance = kDistanceBase[d] + in.bits(kDistanceExtra[d]);
    if (in.ranOut()) {
        return Outcome::Fits;
    }
    if (distance > made || distance > window) {
        return Outcome::Broken;
    }
    made += length;
    return Outcome::Fits;
}

// One block's codes, counting what they make.
Outcome followCodes(BitReader& in, const Huffman& lengths, const Huffman& distances, std::uint64_t& made,
                    std::uint64_t maxBytes, std::uint32_t window)
{
    for (;;) {
        const int symbol = lengths.decode(in);
        if (in.ranOut() || symbol == 256) {
            return Outcome::Fits;
        }
        if (symbol < 0 || symbol > 285) {
            return Outcome::Broken;
        }
        if (symbol < 256) {
            ++made;
        } else if (const Outcome match = followMatch(in, symbol, distances, made, window);
                   match != Outcome::Fits || in.ranOut()) {
            return match;
        }
        if (made > maxBytes) {
            return Outcome::TooMuch;
        }
    }
}

bool buildFixed(Huffman& lengths, Huffman& distances)
{
    std::array<std::uint8_t, 288> l{};
    for (std::size_t s = 0; s < l.size(); ++s) {
        l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    }
    // Distance codes 30 and 31 have codes here, though no distance.
    std::array<std::uint8_t, 32> d{};
    d.fill(5);
    return lengths.build(l.data(), 288) && distances.build(d.data(), 32);
}

// The code that a dynamic block's code lengths are sent with: its own
// lengths, 3 bits each in a fixed order. It may not be incomplete at all.
bool readCodeLengthCode(BitReader& in, Huffman& codes)
{
    static constexpr std::array<std::uint8_t, 19> kOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                            11, 4,  12, 3, 13, 2, 14, 1, 15};
    const int codeCount = static_cast<int>(in.bits(4)) + 4;
    std::array<std::uint8_t, 19> codeLengths{};
    int total = 0;
    for (int i = 0; i < codeCount; ++i) {
        const auto len = static_cast<std::uint8_t>(in.bits(3));
        codeLengths[kOrder[static_cast<std::size_t>(i)]] = len;
        total += len > 0 ? 1 << (7 - len) : 0;
    }
    return (total == 1 << 7 || total == 0) && codes.build(codeLengths.data(), 19);
}

// One code length, or a run of them (16: the one before, 3 to 6 times;
// 17: zero, 3 to 10 times; 18: zero, 11 to 138 times), into lengths[at...].
bool readLengths(BitReader& in, const Huffman& codes, std::uint8_t* lengths, int& at, int count)
{
    const int symbol = codes.decode(in);
    if (symbol < 0 || in.ranOut()) {
        return false;
    }
    if (symbol < 16) {
        lengths[at++] = static_cast<std::uint8_t>(symbol);
        return true;
    }
    if (symbol == 16 && at == 0) {
        return false;
    }
    const std::uint8_t repeated = symbol == 16 ? lengths[at - 1] : 0;
    const int times = symbol == 16 ? 3 + static_cast<int>(in.bits(2))
                      : symbol == 17 ? 3 + static_cast<int>(in.bits(3))
                                     : 11 + static_cast<int>(in.bits(7));
    if (at + times > count) {
        return false;
    }
    for (int i = 0; i < times; ++i) {
        lengths[at++] = repeated;
    }
    return true;
}

// A dynamic block's header: its two codes, sent with a code of their own.
bool readDynamic(BitReader& in, Huffman& lengths, Huffman& distances)
{
    const int lengthCount = static_cast<int>(in.bits(5)) + 257;
    const int distanceCount = static_cast<int>(in.bits(5)) + 1;
    Huffman codes;
    if (lengthCount > 286 || distanceCount > 30 || !readCodeLengthCode(in, codes)) {
        return false;
    }
    std::array<std::uint8_t, 286 + 30> all{};
    for (int at = 0; at < lengthCount + distanceCount;) {
        if (!readLengths(in, codes, all.data(), at, lengthCount + distanceCount)) {
            return false;
        }
    }
    // A block without an end code never ends.
    return all[256] != 0 && lengths.build(all.data(), lengthCount) &&
           distances.build(all.data() + lengthCount, distanceCount);
}

// A stored block: its length, and its complement, then that many bytes.
Outcome skipStored(BitReader& in, std::uint64_t& made, std::uint64_t maxBytes)
{
    in.toByteBoundary();
    const std::uint32_t length = in.bits(16);
    const std::uint32_t complement = in.bits(16);
    if (in.ranOut()) {
        return Outcome::Fits;
    }
    if ((length ^ 0xFFFFU) != complement) {
        return Outcome::Broken;
    }
    made += length;
    in.skipBytes(length);
    return made > maxBytes ? Outcome::TooMuch : Outcome::Fits;
}

Outcome followBlock(BitReader& in, std::uint32_t type, std::uint64_t& made, std::uint64_t maxBytes,
                    std::uint32_t window)
{
    Huffman lengths;
    Huffman distances;
    switch (type) {
    case 0:
        return skipStored(in, made, maxBytes);
    case 1:
        return buildFixed(lengths, distances) ? followCodes(in, lengths, distances, made, maxBytes, window)
                                              : Outcome::Broken;
    case 2:
        if (!readDynamic(in, lengths, distances)) {
            return in.ranOut() ? Outcome::Fits : Outcome::Broken;
        }
        return followCodes(in, lengths, distances, made, maxBytes, window);
    default:
        return Outcome::Broken;
    }
}

}  // namespace

bool inflatesToAtMost(StreamPieces& pieces, std::uint64_t maxBytes)
{
    BitReader in(pieces);
    // The zlib header: deflate with a window of at most 32 KB, its check
    // bits right, and no preset dictionary.
    const std::uint32_t method = in.bits(8);
    const std::uint32_t flags = in.bits(8);
    if (in.ranOut()) {
        return true;
    }
    if ((method & 15U) != 8 || (method >> 4) > 7 || ((method << 8) | flags) % 31 != 0 || (flags & 0x20U) != 0) {
        return false;
    }
    const std::uint32_t window = 1U << ((method >> 4) + 8);
    std::uint64_t made = 0;
    for (bool last = false; !last && !in.ranOut();) {
        last = in.bits(1) != 0;
        const std::uint32_t type = in.bits(2);
        if (!in.ranOut() && followBlock(in, type, made, maxBytes, window) != Outcome::Fits) {
            return false;
        }
    }
    return true;
}
