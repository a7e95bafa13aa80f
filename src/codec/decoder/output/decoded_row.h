#pragma once

#include <array>
#include <cstdint>

#include "codec/decoder/transform/plane_source.h"
#include "codec/pixel/output_packer.h"

namespace ZARN::Codec {

/// One row on its way to the output. Its sink may change the planes and use the spare rows.
struct DecodedRow {
    EncodedFormat format;
    PlaneRow planes;  ///< Null for a channel that was not asked for.
    int y;
    int width;
    int covered;    ///< The pixels that come from the sample. The rest are black.
    int precision;  ///< At 16 bits the samples are unsigned.
    /// Each holds four channels of the row, rounded up to a whole block of eight.
    std::array<uint16_t*, 2> spare;

    int Channels() const { return planes[3] ? 4 : 3; }
    /// A last odd pixel has chroma of its own.
    int SampleCount(int channel) const;

    PlanarRowSet Planes() const { return {planes[0], planes[1], planes[2], planes[3]}; }
    PlanarStrip Strip() const { return {.planes = Planes(), .width = width, .firstRow = y}; }
    PlanarStrip CoveredStrip() const;

    /// Limits all planes to the range from black to white, at 16 bits.
    void Widen();

    /// Limits the first three planes likewise, at 8 bits. The first `dithered` of them get the
    /// row's dither, except in their first and last pair of samples.
    void ReduceTo8Bits(int dithered = 0);

    /// The same with these values, by channel, added along the row. They are below one step.
    using DitherPattern = std::array<int16_t, 16>;
    void ReduceTo8Bits(const std::array<DitherPattern, 3>& dither);

    /// Copies planes of G, R, B and alpha into the first spare row, as runs of R, G, B and alpha.
    SourceRows RgbRuns() const;
};

}  // namespace ZARN::Codec
