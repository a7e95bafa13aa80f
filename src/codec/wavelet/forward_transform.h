// Builds a channel's pyramid: the first level from rows as they are converted, so that the frame is
// never stored, and the levels above it from the bands below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "codec/wavelet/channel_transform.h"
#include "codec/wavelet/forward_rows.h"

namespace ZARN::Codec {

/// The scratch bytes that a level needs for source rows of `width` samples; a multiple of 64.
size_t ScratchBufferSize(int width);

/// What the levels of one encoder share.
struct LevelContext {
    int roundingMode = 2;
    std::span<uint8_t> scratch;  ///< Begins at a cache line.
    BufferAllocator* allocator = nullptr;
};

enum class LevelKind {
    Spatial,
    Prescaled,     ///< From a quarter of each sample; the lowpass band is not quantised.
    LowpassDelta,  ///< With the lowpass band as deltas along its rows.
};

/// Fills the four bands of a wavelet from the rows of a source twice as wide and high, at least 6
/// by 6. It holds six filtered rows in the context's scratch, which is its own until it is done.
class LevelFilter {
public:
    LevelFilter(WaveletImage& target, LevelKind kind, const PerBand& quantisers,
                const LevelContext& context);

    /// Takes the next row from the top. After the last one the bands are complete.
    void PushRow(const int16_t* source);

private:
    static constexpr int kWindowRows = std::tuple_size_v<RowWindow>;

    void EmitBandRows(WindowPair pair, int row);
    int16_t* ScratchRow(int index) const { return scratch + index * scratchStride; }

    WaveletImage& target;
    LevelKind kind;
    std::array<RowQuantiser, kMaxBands> rowQuantisers;
    int16_t* scratch;
    ptrdiff_t scratchStride;
    int rowsPushed = 0;
    int narrowRows = 0;  ///< How many of the latest rows were `RowRange::Narrow`.
};

struct SourceBand {
    const WaveletImage& wavelet;
    int band = 0;
};

struct LevelOptions {
    int prescale = 0;  ///< Anything but 2 counts as 0.
    PerBand quantisers = {1, 1, 1, 1};
    bool lowpassDelta = false;  ///< Heeded for source band 1, where it wins over `prescale`.
};

/// Fills `target` from a stored band. A missing target is made, and so is scratch if the context
/// has too little; only then can this throw `std::bad_alloc`.
void ForwardTransformLevel(SourceBand source, std::unique_ptr<WaveletImage>& target,
                           const LevelOptions& options, LevelContext context);

/// Fills `target` with the sum and the difference of the lowpass bands of two frames.
void TemporalTransform(const WaveletImage& first, const WaveletImage& second, WaveletImage& target);

/// Makes every wavelet above the first level of the group's frames.
void TransformAllChannels(std::span<ChannelTransform> channels, const LevelContext& context);

}  // namespace ZARN::Codec
