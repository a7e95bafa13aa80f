// The counts behind a histogram, a waveform monitor and a vectorscope, at 8-bit levels.
#pragma once

#include <array>
#include <cstdint>

#include "codec/pixel/pixel_format.h"

namespace ZARN::Codec {

/// Almost 700 KB. Counts only ever grow, and wrap; the owner clears them between frames.
struct ScopeBuffer {
    static constexpr int kMaxColumns = 360;

    template <typename Count>
    using ByLevel = std::array<Count, 256>;

    uint32_t filled = 0;
    uint32_t columnCount = 0;
    std::array<ByLevel<uint32_t>, 3> histograms{};                         ///< R, G, B.
    std::array<std::array<ByLevel<uint16_t>, kMaxColumns>, 3> waveform{};  ///< R, G, B by column.
    ByLevel<ByLevel<uint16_t>> vectorscope{};                              ///< By Cb, then Cr.
};

/// Counts evenly spaced pixels of one output row: `columnCount` of them, and one more if the row
/// ends in part of a step and there is room; none for a format that it cannot read. With a
/// `precision` of 13 the row is `Rgb13`, or `Rgba13` in place of `Rgba16`.
/// Several threads may add to one buffer at once.
void CollectScopeData(ScopeBuffer& scopes, const uint8_t* row, int width, CodecPixelFormat format,
                      int precision = 16);

}  // namespace ZARN::Codec
