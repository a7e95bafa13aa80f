// Builds a channel's pyramid: the first level from rows as they are converted, so that the frame is
// never stored, and the levels above it from the bands below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/wavelet/channel_transform.h"
#include "codec/wavelet/forward_rows.h"

namespace ZARN::Codec {

enum class LevelKind {
    Spatial,
    Prescaled,     ///< Spatial, from a quarter of each sample; the lowpass band is not quantised.
    LowpassDelta,  ///< Spatial, with the lowpass band as deltas along its rows.
    /// Each row of one field is only added to and subtracted from its partner in the other. Band 2
    /// holds deltas; bands 0 and 1 are rounded to nearest.
    Interlaced,
    /// The same for 8-bit sources: band 0 is not quantised and band 1 has a dead zone.
    InterlacedBytes,
};

/// The scratch bytes that a level needs for source rows of `width` samples; a multiple of 64.
size_t ScratchBufferSize(int width);

/// Fills the four bands of a wavelet, divided by its `requestedQuant`, from the rows of a source
/// twice as wide and high, at least 6 by 6.
class ForwardLevel {
public:
    ForwardLevel(WaveletImage& target, LevelKind kind, int roundingMode,
                 std::span<uint8_t> scratch);

    /// Takes the next row from the top. After the last one the bands are complete.
    void PushRow(const int16_t* source);

private:
    static constexpr int kWindowRows = std::tuple_size_v<RowWindow>;

    void PushSpatialRow(const int16_t* source);
    void EmitBandRows(WindowPair pair, int row);
    void PushFieldRow(const int16_t* source);
    int16_t* ScratchRow(int index) const { return scratch + index * scratchStride; }

    WaveletImage& target;
    LevelKind kind;
    std::array<RowQuantiser, kMaxBands> quantisers;
    int16_t* scratch;
    ptrdiff_t scratchStride;
    int rowsPushed = 0;
    int narrowRows = 0;  ///< How many of the latest rows were `RowRange::Narrow`.
};

/// Fills `target` from one band of `source`.
void ForwardTransformLevel(const WaveletImage& source, int band, WaveletImage& target,
                           LevelKind kind, int roundingMode, std::span<uint8_t> scratch);

/// Fills `target` with the sum and the difference of the lowpass bands of two frames.
void TemporalTransform(const WaveletImage& first, const WaveletImage& second, WaveletImage& target);

/// Makes every wavelet above the first level of the group's frames.
void FinishChannelTransform(ChannelTransform& transform, int roundingMode,
                            std::span<uint8_t> scratch);

}  // namespace ZARN::Codec
