#pragma once

#include <cstdint>

namespace ZARN::Codec {

/// The quality and the options of a sample, as the caller gives them and the sample records them.
struct QualityWord {
    /// What a change of quality replaces.
    static constexpr uint32_t kQualityBits = 0x0000FFFF;
    /// With `UncompressedRate()`: the sample ends where its payload would begin.
    static constexpr uint32_t kPayloadElsewhere = 1u << 13;
    /// Codes the difference of a group's two frames as byte planes, divided by 32.
    static constexpr uint32_t kEightBitInput = 0x01A00000;
    static constexpr uint32_t kBytePlanes = 1u << 24;
    /// Quantises all four channels of a mosaic alike.
    static constexpr uint32_t kBayerInput = 0x06000000;
    /// These two choose the encoded format; see `SelectEncodedFormat`.
    static constexpr uint32_t kRgbRequest = 1u << 27;
    static constexpr uint32_t kRgbaRequest = 1u << 29;
    /// The quantisers above the first level are not adjusted for the rounding mode.
    static constexpr uint32_t kUnadjustedQuantisers = 1u << 28;
    /// A flat lowpass band may be written as one value.
    static constexpr uint32_t kConstantLowpass = 1u << 30;

    uint32_t bits = 0;

    constexpr bool Has(uint32_t flag) const { return (bits & flag) != 0; }

    /// 1 to 4 are fixed qualities, rising; 5 to 10 adapt to the compression ratio; 0 aims at a bit
    /// rate.
    constexpr int Level() const { return bits & 0xFF; }
    /// About so many samples in 16 are stored uncompressed.
    constexpr int UncompressedRate() const { return bits >> 8 & 31; }
    /// 2 rounds to nearest, 3 to 8 widen the zone that becomes zero, 0 truncates.
    constexpr int RoundingMode() const { return (bits >> 17 & 7) == 7 ? 0 : (bits >> 17 & 7) + 2; }
    constexpr int BytePlaneQuantiser() const { return 1 << (bits >> 21 & 7); }
    /// At 12 bits, how much coarser the finest bands are in channels after the first.
    constexpr int ChromaScale() const { return Has(1u << 26) ? 4 : Has(1u << 25) ? 6 : 8; }

    constexpr QualityWord With(uint32_t flags) const { return {bits | flags}; }
    constexpr QualityWord WithQualityOf(QualityWord other) const {
        return {(bits & ~kQualityBits) | (other.bits & kQualityBits)};
    }

    bool operator==(const QualityWord&) const = default;
};

}  // namespace ZARN::Codec
