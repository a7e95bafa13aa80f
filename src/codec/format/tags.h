// The words that a sample is made of. docs/odhd.md tells how they fit together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ZARN::Codec {

enum class BitstreamTag : uint16_t {
    Unused = 0,
    TypeOfSample = 1,      ///< A `SampleType`.
    SampleIndexTable = 2,  ///< The number of words that follow: each channel's size in bytes.
    SampleIndexEntry = 3,  ///< Stands in for such a size until it is known.
    BitstreamMarker = 4,   ///< A `SectionMarker`.
    MajorVersion = 5,
    MinorVersion = 6,
    RevisionNumber = 7,
    EditNumber = 8,
    SequenceFlags = 9,
    TransformType = 10,
    GroupLength = 11,
    ChannelCount = 12,
    WaveletCount = 13,
    SubbandCount = 14,
    SpatialLevels = 15,
    FirstWaveletType = 16,
    ChannelByteCount = 17,
    GroupTrailer = 18,
    FrameType = 19,
    FrameWidth = 20,
    FrameHeight = 21,  ///< Padded to a multiple of 8.
    PixelFormat = 22,
    FrameIndex = 23,
    FrameTrailer = 24,
    LowpassSubband = 25,
    WaveletLevels = 26,
    LowpassWidth = 27,
    LowpassHeight = 28,
    MarginTop = 29,
    MarginBottom = 30,
    MarginLeft = 31,
    MarginRight = 32,
    PixelOffset = 33,
    Quantization = 34,
    BitsPerPixel = 35,
    LowpassTrailer = 36,
    WaveletType = 37,
    WaveletIndex = 38,  ///< The wavelet's slot in the pyramid, plus 1.
    WaveletLevel = 39,
    WaveletBandCount = 40,
    HighpassWidth = 41,
    HighpassHeight = 42,
    LowpassBorder = 43,
    HighpassBorder = 44,
    ScaleFactor = 45,
    Divisor = 46,
    HighpassTrailer = 47,
    BandNumber = 48,
    BandWidth = 49,
    BandHeight = 50,
    SubbandNumber = 51,
    EncodingMethod = 52,
    BandQuantization = 53,
    BandScale = 54,
    BandDivisor = 55,  ///< The last word before a band's data.
    BandTrailer = 56,
    ZeroValues = 57,
    ZeroTrees = 58,
    PositiveValues = 59,
    NegativeValues = 60,
    ZeroNodes = 61,
    ChannelNumber = 62,
    InterlacedFlags = 63,
    ReservedFlag64 = 64,
    AspectRatioX = 65,
    AspectRatioY = 66,
    SampleEnd = 67,
    ProgressiveFrames = 68,
    FrameNumber = 69,
    Precision = 70,
    InputFormat = 71,
    BandCodingMode = 72,   ///< A `BandCodingMode`.
    BandScaledQuant = 74,  ///< A decoded magnitude above this stands for the next escape value.
    BandSizeLow = 75,      ///< Bytes from this word to the `BandRawValues` word.
    BandSizeHigh = 76,
    EncoderVersion = 79,  ///< 4 bits major, 4 bits minor, 8 bits revision.
    QualityLow = 80,
    QualityHigh = 81,
    BandDataEnd = 82,     ///< Between the two passes of `EncodingMethod::BytePlanes`.
    PrescaleShifts = 83,  ///< 2 bits for each slot of the pyramid, slot 0 at the top.
    EncodedFormat = 84,
    DisplayHeight = 85,
    ColorSpace = 91,
    ViewCount = 92,
    SecondViewOnly = 93,
    Padding = 95,
    PresentationHeight = 96,
    PresentationWidth = 97,

    // Chunks whose size, in words, has its top 8 of 24 bits in the tag's low byte.
    BandChunk = 0x2000,
    HighpassChunk = 0x2100,
    MetadataChunk = 0x2200,  ///< A whole view, from its metadata to its trailer.
    UncompressedChunk = 0x2300,
    MetadataTuplesLarge = 0x6000,

    // Chunks whose size is the value.
    BandRawValues = 0x4001,  ///< Escape values, 16 bits each, little-endian.
    MetadataTuples = 0x4002,
    SizedEncodedFormat = 0x4003,  ///< Never written; read as `EncodedFormat`.
};

/// For diagnostics; empty for a tag that has no such name.
std::string_view DisplayNameOf(BitstreamTag tag);

enum class SampleType : uint16_t {
    Frame = 1,  ///< Stands for the second frame of the group before it.
    Group = 2,
    Channel = 3,
    GroupStart = 4,  ///< Never written.
    GroupTrailer = 6,
    SequenceHeader = 7,
    IntraFrame = 9,
};

enum class SectionMarker : uint16_t {
    BandHeader = 0x0E0E,
    HighpassHeader = 0x0D0D,
    HighpassTrailer = 0x0C0C,
    LowpassHeader = 0x1A4A,
    LowpassData = 0x0F0F,
    LowpassTrailer = 0x1B4B,
};

constexpr bool IsLowpassHeaderMarker(uint16_t value) {
    return SectionMarker{value} == SectionMarker::LowpassHeader;
}

constexpr bool IsLowpassDataMarker(uint16_t value) {
    return SectionMarker{value} == SectionMarker::LowpassData;
}

inline constexpr size_t kWordSize = 4;
inline constexpr size_t kMaxChunkWords = 0xFFFFFF;

/// A tag in the high half and a value in the low half. An optional word has its tag negated.
struct TagWord {
    static constexpr uint16_t kLongChunkBit = 0x2000;
    static constexpr uint16_t kSizedChunkBit = 0x4000;

    uint32_t bits = 0;

    /// Only the low 16 bits of `value` count.
    static constexpr TagWord Required(BitstreamTag tag, uint32_t value) {
        return {static_cast<uint32_t>(tag) << 16 | (value & 0xFFFF)};
    }
    /// The head of a chunk with a 24-bit size.
    static constexpr TagWord LongChunk(BitstreamTag tag, uint32_t words) {
        return {static_cast<uint32_t>(tag) << 16 | words};
    }
    constexpr TagWord Negated() const { return {(0u - (bits & 0xFFFF0000)) | Value()}; }

    constexpr bool IsRequired() const { return static_cast<int16_t>(bits >> 16) > 0; }
    constexpr uint16_t Value() const { return static_cast<uint16_t>(bits); }
    constexpr int16_t SignedValue() const { return static_cast<int16_t>(bits); }

    /// The tag without its sign.
    constexpr uint16_t Magnitude() const { return (IsRequired() ? *this : Negated()).bits >> 16; }
    /// The tag without its sign and without the size bits of a chunk.
    constexpr BitstreamTag Tag() const {
        return static_cast<BitstreamTag>(Magnitude() & (IsLongChunk() ? 0xFF00 : 0xFFFF));
    }

    constexpr bool IsLongChunk() const { return (Magnitude() & kLongChunkBit) != 0; }
    constexpr bool IsSizedChunk() const { return (Magnitude() & kSizedChunkBit) != 0; }
    constexpr bool IsChunk() const { return IsLongChunk() || IsSizedChunk(); }
    /// The bytes after this word that belong to it; 0 unless it heads a chunk.
    constexpr size_t ChunkBytes() const {
        if (IsLongChunk()) return kWordSize * (size_t{Magnitude() & 0xFFu} << 16 | Value());
        return IsSizedChunk() ? kWordSize * Value() : 0;
    }

    bool operator==(const TagWord&) const = default;
};

/// Whether `word` is a required `tag` with `value`.
constexpr bool TagWordMatches(TagWord word, BitstreamTag tag, auto value) {
    return word == TagWord::Required(tag, static_cast<uint32_t>(value));
}

/// What a reader yields past the end. Its tag is required, so it ends every search.
inline constexpr TagWord kEndOfDataWord{0x0C0C0C0C};
inline constexpr TagWord kBandTrailerWord = TagWord::Required(BitstreamTag::BandTrailer, 0);

}  // namespace ZARN::Codec
