#include "support/broken_zlib.h"

#include <array>
#include <ostream>
#include <utility>

#include "support/made_files.h"

namespace {

constexpr std::uint32_t kSide = 4;
const std::string kScanlines(kSide * (kSide + 1), '\0');

// A zlib header for deflate with a 32 KB window and no dictionary.
const std::string kHeader("\x78\x01", 2);

std::string withChecksum(const std::string& header, const std::string& blocks)
{
    return header + blocks + bigEndian32(adler32(kScanlines));
}

// The code lengths of a canonical Huffman code give its codes (RFC 1951,
// 3.2.2): shorter codes first, and codes of one length in symbol order.
std::vector<std::uint32_t> canonicalCodes(const std::vector<int>& lengths)
{
    std::array<std::uint32_t, 16> count{};
    for (int length : lengths) {
        count[static_cast<std::size_t>(length)] += length > 0 ? 1 : 0;
    }
    std::array<std::uint32_t, 16> next{};
    std::uint32_t code = 0;
    for (std::size_t bits = 1; bits < 16; ++bits) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    std::vector<std::uint32_t> codes(lengths.size());
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        codes[s] = lengths[s] > 0 ? next[static_cast<std::size_t>(lengths[s])]++ : 0;
    }
    return codes;
}

// A dynamic block as it is sent: the numbers of literal/length and of
// distance codes, the lengths of the code-length code by symbol, the code
// lengths as sent with it (a length, or 16, 17 or 18 with its run), and
// how many zero bytes the block holds.
struct DynamicBlock {
    int literalCodes = 257;
    int distanceCodes = 1;
    std::array<int, 19> codeLengthLengths{};
    std::vector<std::pair<int, int>> sent;
    std::size_t zeros = kScanlines.size();
};

// The block a small encoder writes for the zero scanlines: the zero byte
// and the end in a bit each, one distance code of one bit; sent as the
// length 1, runs of 138 and 117 zero lengths, 1 for the end and 1 for the
// distance, with the code-length code giving 1 and 18 a bit each.
DynamicBlock asAnEncoderWritesIt()
{
    DynamicBlock block;
    block.codeLengthLengths[1] = 1;
    block.codeLengthLengths[18] = 1;
    block.sent = {{1, 0}, {18, 138}, {18, 117}, {1, 0}, {1, 0}};
    return block;
}

// The code lengths the sent ones stand for; a run with no length before
// it repeats a zero, and what runs past the end is dropped.
std::vector<int> codeLengths(const DynamicBlock& block)
{
    const auto total = static_cast<std::size_t>(block.literalCodes + block.distanceCodes);
    std::vector<int> lengths;
    for (const auto& [symbol, run] : block.sent) {
        if (symbol < 16) {
            lengths.push_back(symbol);
            continue;
        }
        const int repeated = symbol == 16 && !lengths.empty() ? lengths.back() : 0;
        lengths.insert(lengths.end(), static_cast<std::size_t>(run), repeated);
    }
    lengths.resize(total, 0);
    return lengths;
}

std::string dynamicZlib(const DynamicBlock& block)
{
    static constexpr std::array<std::size_t, 19> kOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};
    BitWriter out;
    out.bits(1, 1);  // the last block
    out.bits(2, 2);  // with codes of its own
    out.bits(static_cast<std::uint32_t>(block.literalCodes - 257), 5);
    out.bits(static_cast<std::uint32_t>(block.distanceCodes - 1), 5);
    std::size_t sentLengths = 4;
    for (std::size_t i = 0; i < kOrder.size(); ++i) {
        sentLengths = block.codeLengthLengths[kOrder[i]] > 0 ? std::max(sentLengths, i + 1) : sentLengths;
    }
    out.bits(static_cast<std::uint32_t>(sentLengths - 4), 4);
    for (std::size_t i = 0; i < sentLengths; ++i) {
        out.bits(static_cast<std::uint32_t>(block.codeLengthLengths[kOrder[i]]), 3);
    }
    const std::vector<int> codeLengthLengths(block.codeLengthLengths.begin(), block.codeLengthLengths.end());
    const std::vector<std::uint32_t> codeLengthCodes = canonicalCodes(codeLengthLengths);
    for (const auto& [symbol, run] : block.sent) {
        const auto s = static_cast<std::size_t>(symbol);
        out.code(codeLengthCodes[s], block.codeLengthLengths[s]);
        if (symbol == 16) {
            out.bits(static_cast<std::uint32_t>(run - 3), 2);
        } else if (symbol == 17) {
            out.bits(static_cast<std::uint32_t>(run - 3), 3);
        } else if (symbol == 18) {
            out.bits(static_cast<std::uint32_t>(run - 11), 7);
        }
    }
    std::vector<int> lengths = codeLengths(block);
    lengths.resize(static_cast<std::size_t>(block.literalCodes));
    const std::vector<std::uint32_t> codes = canonicalCodes(lengths);
    for (std::size_t i = 0; i < block.zeros; ++i) {
        out.code(codes[0], lengths[0]);
    }
    out.code(codes[256], lengths[256]);
    return withChecksum(kHeader, out.bytes());
}

// A block with the fixed codes: the zero scanlines, then what follows
// (literal and length codes 0 to 143 are 8 bits from 0x30, 256 to 279 are
// 7 bits from 0, 280 to 287 are 8 bits from 0xC0; distance codes are 5 bits).
template <typename Then>
std::string fixedZlib(std::size_t literals, Then then)
{
    BitWriter out;
    out.bits(1, 1);
    out.bits(1, 2);
    for (std::size_t i = 0; i < literals; ++i) {
        out.code(0x30, 8);
    }
    then(out);
    out.code(0, 7);  // the end of the block
    return withChecksum(kHeader, out.bytes());
}

std::string storedZlibBlock(std::uint32_t length, std::uint32_t complement)
{
    return withChecksum(kHeader, '\x01' + littleEndian16(length) + littleEndian16(complement) + kScanlines);
}

// The fixed-code block after another zlib header.
std::string withHeader(const std::string& header)
{
    const std::string stream = fixedZlib(kScanlines.size(), [](BitWriter&) {});
    return header + stream.substr(2);
}

template <typename Change>
std::string dynamicWith(Change change)
{
    DynamicBlock block = asAnEncoderWritesIt();
    change(block);
    return dynamicZlib(block);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ZlibCase& c) { return out << c.name; }

std::string pictureWithData(const std::string& stream)
{
    return kPngSignature + pngChunk("IHDR", pngHeader(kSide, kSide, 8, 0)) + pngChunk("IDAT", stream) +
           pngChunk("IEND", "");
}

std::vector<ZlibCase> handWrittenZlibStreams()
{
    return {
        {"StoredAsWritten", storedZlibBlock(20, 20 ^ 0xFFFF), true, true},
        {"FixedCodesAsWritten", fixedZlib(20, [](BitWriter&) {}), true, true},
        {"DynamicCodesAsWritten", dynamicWith([](DynamicBlock&) {}), true, true},
        // A match of 3 bytes one back (length code 257, distance code 0)
        // after 17 literals: the 20 bytes again, with a match.
        {"ChecksumWrong",
         [] { std::string z = fixedZlib(20, [](BitWriter&) {}); z.back() = char(z.back() ^ 1); return z; }(), true, false},
        {"FixedCodesWithAMatch", fixedZlib(17, [](BitWriter& out) { out.code(1, 7); out.code(0, 5); }), true, true},
        // The header: CM (method) and CINFO (window) in the first byte, FCHECK
        // making both bytes a multiple of 31 and FDICT in the second.
        {"HeaderMethodNotDeflate", withHeader(std::string("\x77\x09", 2)), false, false},
        {"HeaderWindowOver32KiB", withHeader(std::string("\x88\x1c", 2)), false, false},
        {"HeaderCheckBitsWrong", withHeader(std::string("\x78\x02", 2)), false, false},
        // The dictionary's identifier, 03 00 00 00, read as deflate would be
        // an empty last block.
        {"HeaderAsksForAPresetDictionary", withHeader(std::string("\x78\x20\x03\x00\x00\x00", 6)), false, false},
        {"BlockTypeThatDoesNotExist", withChecksum(kHeader, std::string("\x07\x00", 2)), false, false},
        {"StoredLengthAndComplementDisagree", storedZlibBlock(20, 20 ^ 0xFFFE), false, false},
        {"FixedLengthCode286DoesNotExist", fixedZlib(17, [](BitWriter& out) { out.code(0xC6, 8); }), false, false},
        {"FixedLengthCode286AfterTheLastRow", fixedZlib(20, [](BitWriter& out) { out.code(0xC6, 8); }), false, false},
        {"FixedDistanceCode30DoesNotExist",
         fixedZlib(17, [](BitWriter& out) { out.code(1, 7); out.code(30, 5); }), false, false},
        // A match of 3 bytes 18 back after 17 literals.
        {"DistanceFurtherBackThanTheStart",
         fixedZlib(17, [](BitWriter& out) { out.code(1, 7); out.code(8, 5); out.bits(1, 3); }), false, false},
        {"DistanceBeforeAnything", fixedZlib(0, [](BitWriter& out) { out.code(1, 7); out.code(0, 5); }), false, false},
        // Each of these is whole but for its one break: 287 literal/length
        // or 31 distance code lengths, all but the extra ones as above.
        {"TooManyLiteralLengthCodes",
         dynamicWith([](DynamicBlock& b) {
             b.literalCodes = 287;
             b.sent = {{1, 0}, {18, 138}, {18, 117}, {1, 0}, {18, 30}, {1, 0}};
         }),
         false, false},
        {"TooManyDistanceCodes",
         dynamicWith([](DynamicBlock& b) {
             b.distanceCodes = 31;
             b.sent = {{1, 0}, {18, 138}, {18, 117}, {1, 0}, {1, 0}, {18, 30}};
         }),
         false, false},
        {"CodeLengthCodeOverSubscribed", dynamicWith([](DynamicBlock& b) { b.codeLengthLengths[0] = 1; }), false, false},
        {"CodeLengthCodeIncomplete", dynamicWith([](DynamicBlock& b) { b.codeLengthLengths[18] = 2; }), false, false},
        {"LiteralCodeOverSubscribed",
         dynamicWith([](DynamicBlock& b) { b.sent = {{1, 0}, {1, 0}, {18, 138}, {18, 116}, {1, 0}, {1, 0}}; }), false, false},
        {"LiteralCodeIncomplete",
         dynamicWith([](DynamicBlock& b) {
             b.codeLengthLengths = {0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
             b.sent = {{2, 0}, {18, 138}, {18, 117}, {2, 0}, {1, 0}};
         }),
         false, false},
        // 13 zero bytes, and then the stream stops: a block without an
        // end-of-block code never ends, and what pads its last byte makes
        // no more than the 20 bytes.
        {"NoEndOfBlockCode",
         [] {
             const std::string z = dynamicWith([](DynamicBlock& b) {
                 b.sent = {{1, 0}, {1, 0}, {18, 138}, {18, 117}, {1, 0}};
                 b.zeros = 13;
             });
             return z.substr(0, z.size() - 4);
         }(),
         false, false},
        {"DistanceCodeOverSubscribed",
         dynamicWith([](DynamicBlock& b) {
             b.distanceCodes = 3;
             b.sent = {{1, 0}, {18, 138}, {18, 117}, {1, 0}, {1, 0}, {1, 0}, {1, 0}};
         }),
         false, false},
        {"DistanceCodeIncomplete",
         dynamicWith([](DynamicBlock& b) {
             b.codeLengthLengths = {0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
             b.sent = {{1, 0}, {18, 138}, {18, 117}, {1, 0}, {2, 0}};
         }),
         false, false},
        {"LengthRepeatWithNoLengthBefore",
         dynamicWith([](DynamicBlock& b) {
             b.codeLengthLengths = {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1};
             b.sent = {{16, 3}, {18, 135}, {18, 117}, {1, 0}, {1, 0}};
         }),
         false, false},
        // The most codes there are, 286 and 30, the last run of zero lengths
        // 138 long where 29 are left.
        {"ZeroLengthRunPastTheEnd",
         dynamicWith([](DynamicBlock& b) {
             b.literalCodes = 286;
             b.distanceCodes = 30;
             b.sent = {{1, 0}, {18, 138}, {18, 117}, {1, 0}, {18, 29}, {1, 0}, {18, 138}};
         }),
         false, false},
    };
}
