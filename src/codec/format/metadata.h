// Metadata tuples: the same bytes in memory, in samples and in colour files.
//
//   4 bytes   code, in reading order
//   3 bytes   size of the data, little-endian
//   1 byte    type character
//   ...       the data, padded with zeros to a multiple of 4 bytes
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ZARN::Codec {

/// A tuple's code as a number, the first character in the high byte.
constexpr uint32_t TupleCode(const char (&text)[5]) {
    uint32_t code = 0;
    for (int i = 0; i < 4; ++i) code = code << 8 | static_cast<uint8_t>(text[i]);
    return code;
}

/// The types that the codec itself writes or acts on. Any other character may occur.
enum class TupleType : char {
    None = 0,
    Text = 'c',
    Unsigned = 'L',
    Guid = 'G',
    Flags = 'H',
    Hidden = 'h',  ///< Steers the encoder and is left out of the sample.
};

inline constexpr size_t kTupleHeaderSize = 8;

/// A view of one tuple in someone else's bytes.
struct MetadataTuple {
    uint32_t code = 0;
    TupleType type = TupleType::None;
    std::span<const uint8_t> data;   ///< Without padding.
    std::span<const uint8_t> whole;  ///< Header, data and as much padding as is there.

    /// The little-endian word at `index`. Bytes beyond the data count as 0.
    uint32_t Word(size_t index = 0) const;
    float Float(size_t index = 0) const;
    /// The data up to its first NUL.
    std::string_view Text() const;
};

/// The tuples in untrusted bytes, for a range-based `for`. The walk ends at a tuple whose header or
/// data does not fit, and at the code 0.
class MetadataTuples {
public:
    class Iterator {
    public:
        explicit Iterator(std::span<const uint8_t> bytes) : rest(bytes) { ++*this; }

        const MetadataTuple& operator*() const { return tuple; }
        const MetadataTuple* operator->() const { return &tuple; }
        Iterator& operator++();
        bool operator==(std::default_sentinel_t) const { return tuple.whole.empty(); }

    private:
        std::span<const uint8_t> rest;
        MetadataTuple tuple;
    };

    explicit MetadataTuples(std::span<const uint8_t> bytes) : bytes(bytes) {}

    Iterator begin() const { return Iterator(bytes); }
    std::default_sentinel_t end() const { return {}; }

private:
    std::span<const uint8_t> bytes;
};

/// A growable list of tuples, always a multiple of 4 bytes long.
using MetadataBlock = std::vector<uint8_t>;

/// A block stays below this many bytes, so that it fits one chunk of a sample.
inline constexpr size_t kMetadataBlockLimit = 262'000;

/// The first tuple with `code`.
std::optional<MetadataTuple> FindMetadataTuple(std::span<const uint8_t> bytes, uint32_t code);

/// Replaces the tuple with `code`, or adds one, in the space of a "FREE" tuple if one suits. The
/// codes "FREE", "REGN", "REGV", "TAGN", "TAGV" and those that end in a lower-case letter may occur
/// many times and are never replaced. `data` must not lie in `block`.
/// False, with nothing changed, if `data` is empty or the block would reach its limit.
bool AddMetadataTuple(MetadataBlock& block, uint32_t code, TupleType type,
                      std::span<const uint8_t> data);
bool AddMetadataTuple(MetadataBlock& block, uint32_t code, TupleType type, uint32_t value);
bool AddMetadataTuple(MetadataBlock& block, uint32_t code, std::string_view text);

/// The well-formed tuples of `bytes` without the hidden ones.
MetadataBlock StripTypeHTuples(std::span<const uint8_t> bytes);

}  // namespace ZARN::Codec
