/*
 * Reads and edits a block of tuples laid end to end, each with an eight-byte header and data
 * padded to four bytes. Lookups use the `MetadataTuples` walk, which steps by the stored sizes and
 * stops at a zero code or a size that runs past the end. Edits must therefore leave no gap: a new
 * tuple takes the place of an old or free one, or is appended. Tuples found are views into the
 * block, so a change of its size can invalidate them.
 */
#include "codec/format/metadata.h"

#include <algorithm>
#include <array>
#include <bit>

namespace ZARN::Codec {
namespace {

constexpr uint32_t kFreeCode = TupleCode("FREE");
/// Less than this is not worth a "FREE" tuple of its own.
constexpr size_t kSmallestFreeSize = 17;

constexpr size_t Padded(size_t size) {
    return (size + 3) / 4 * 4;
}

// Looks at the last character of the code: from `a` upwards it may repeat. Other codes outside the
// list are replaced when added again.
bool MayRepeat(uint32_t code) {
    constexpr std::array kRepeatable = {kFreeCode, TupleCode("REGN"), TupleCode("REGV"),
                                        TupleCode("TAGN"), TupleCode("TAGV")};
    return (code & 0xFF) >= 'a' || std::ranges::count(kRepeatable, code) != 0;
}

// The code is stored high byte first but the size low byte first, in three bytes, so `size` must
// be below 2^24.
void StoreHeader(uint8_t* out, uint32_t code, TupleType type, size_t size) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(code >> (24 - 8 * i));
    for (int i = 0; i < 3; ++i) out[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    out[7] = static_cast<uint8_t>(type);
}

size_t OffsetIn(const MetadataBlock& block, const MetadataTuple& tuple) {
    return tuple.whole.data() - block.data();
}

/// Where a tuple of `length` bytes goes. A "FREE" tuple is taken only if it fits exactly or leaves
/// room for another, since any other gap would break the walk.
size_t MakeRoom(MetadataBlock& block, size_t length) {
    for (const MetadataTuple& tuple : MetadataTuples(block)) {
        if (tuple.code != kFreeCode) continue;
        const size_t offset = OffsetIn(block, tuple);
        if (tuple.whole.size() == length) return offset;
        // With a `length` of 20 and 40 bytes of free data, 40 >= 20 + 17 holds: the 48 bytes
        // become 20 for the new tuple and a free one of 8 + 20.
        if (tuple.data.size() >= length + kSmallestFreeSize) {
            StoreHeader(&block[offset + length], kFreeCode, TupleType::Text,
                        tuple.data.size() - length);
            return offset;
        }
    }
    // The last tuple may lack its padding. Without adding it first, the walk would step past the
    // start of the new header.
    block.resize(Padded(block.size()) + length);
    return block.size() - length;
}

size_t ReplaceOrMakeRoom(MetadataBlock& block, uint32_t code, size_t length) {
    const auto old = MayRepeat(code) ? std::nullopt : FindMetadataTuple(block, code);
    if (old) {
        // Taken before `erase`, which invalidates the spans in `old`.
        const size_t offset = OffsetIn(block, *old);
        if (old->whole.size() == length) return offset;
        block.erase(block.begin() + offset, block.begin() + offset + old->whole.size());
    }
    return MakeRoom(block, length);
}

}  // namespace

uint32_t MetadataTuple::Word(size_t index) const {
    uint32_t word = 0;
    // Bytes past the end count as 0: of 6 bytes, word 1 holds the last two, low byte first.
    for (size_t i = 0; i < 4 && 4 * index + i < data.size(); ++i) {
        word |= uint32_t{data[4 * index + i]} << (8 * i);
    }
    return word;
}

float MetadataTuple::Float(size_t index) const {
    return std::bit_cast<float>(Word(index));
}

std::string_view MetadataTuple::Text() const {
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    return text.substr(0, text.find('\0'));
}

MetadataTuples::Iterator& MetadataTuples::Iterator::operator++() {
    // Each early return below leaves this empty tuple behind instead of the previous one.
    tuple = {};
    if (rest.size() < kTupleHeaderSize) return *this;
    const uint32_t code = uint32_t{rest[0]} << 24 | rest[1] << 16 | rest[2] << 8 | rest[3];
    const size_t size = rest[4] | rest[5] << 8 | rest[6] << 16;
    if (code == 0 || size > rest.size() - kTupleHeaderSize) return *this;

    tuple = {.code = code,
             .type = static_cast<TupleType>(rest[7]),
             .data = rest.subspan(kTupleHeaderSize, size),
             .whole = rest.first(std::min(kTupleHeaderSize + Padded(size), rest.size()))};
    rest = rest.subspan(tuple.whole.size());
    return *this;
}

std::optional<MetadataTuple> FindMetadataTuple(std::span<const uint8_t> bytes, uint32_t code) {
    for (const MetadataTuple& tuple : MetadataTuples(bytes)) {
        if (tuple.code == code) return tuple;
    }
    return std::nullopt;
}

bool AddMetadataTuple(MetadataBlock& block, uint32_t code, TupleType type,
                      std::span<const uint8_t> data) {
    const size_t length = kTupleHeaderSize + Padded(data.size());
    // The size is checked as if the tuple were appended, even when it will replace another. A
    // refusal leaves the block as it was.
    if (data.empty() || block.size() + length >= kMetadataBlockLimit) return false;

    // This may move the block's bytes, so `out` is taken afterwards, and `data` must not point
    // into `block`.
    const size_t offset = ReplaceOrMakeRoom(block, code, length);
    uint8_t* const out = &block[offset];
    StoreHeader(out, code, type, data.size());
    // Data of 5 bytes is followed by 3 zeros, which also clear what an earlier tuple left there.
    std::fill(std::ranges::copy(data, out + kTupleHeaderSize).out, out + length, 0);
    return true;
}

bool AddMetadataTuple(MetadataBlock& block, uint32_t code, TupleType type, uint32_t value) {
    std::array<uint8_t, 4> data;
    // Low byte first, so that `Word(0)` gives the value back.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(value >> (8 * i));
    return AddMetadataTuple(block, code, type, data);
}

bool AddMetadataTuple(MetadataBlock& block, uint32_t code, std::string_view text) {
    return AddMetadataTuple(block, code, TupleType::Text,
                            {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

MetadataBlock StripTypeHTuples(std::span<const uint8_t> bytes) {
    MetadataBlock visible;
    for (const MetadataTuple& tuple : MetadataTuples(bytes)) {
        if (tuple.type == TupleType::Hidden) continue;
        visible.insert(visible.end(), tuple.whole.begin(), tuple.whole.end());
    }
    // A last tuple without its padding is copied as it is and completed here.
    visible.resize(Padded(visible.size()));
    return visible;
}

}  // namespace ZARN::Codec
