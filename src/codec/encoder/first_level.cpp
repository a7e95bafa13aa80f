/*
 * Builds the first wavelet level straight from the source's rows, so that no converted frame is
 * held whole. `TransformFirstLevel` chooses one of three loops, which take rows from the
 * `RowSource` from top to bottom and feed them to the channels' wavelets. The working memory comes
 * from `AllocateEncodingBuffer` and is overwritten row by row, so a buffer serves one frame at a
 * time and must be allocated for that frame's width and channels.
 */
#include "codec/encoder/first_level.h"

#include <vector>

#include "codec/wavelet/interlaced_level.h"

namespace ZARN::Codec {
namespace {

using Wavelets = std::span<WaveletImage* const>;

void TransformProgressiveFrame(const RowSource& source, Wavelets targets,
                               const EncodingBuffer& buffer, int roundingMode) {
    std::vector<LevelFilter> filters;
    filters.reserve(targets.size());
    for (size_t channel = 0; channel < targets.size(); ++channel) {
        WaveletImage& target = *targets[channel];
        // Each filter has a scratch of its own, because all are in progress at once: the loop
        // below gives every channel a row before it goes on to the next.
        filters.emplace_back(target, LevelKind::Spatial, target.requestedQuant,
                             LevelContext{roundingMode, buffer.levelScratch[channel]});
    }
    const ChannelRows& rows = buffer.rowPair[0];
    // A wavelet has half as many rows as it takes in, padding included: 1080 picture rows padded
    // to 1088 make a height of 544, and `row` runs from 0 to 1087.
    for (int row = 0; row < 2 * targets[0]->height; ++row) {
        source.Convert(row, rows);
        for (size_t channel = 0; channel < filters.size(); ++channel) {
            filters[channel].PushRow(rows[channel]);
        }
    }
}

void TransformConvertedFields(const RowSource& source, Wavelets targets,
                              const std::array<ChannelRows, 2>& rows, const LevelContext& context) {
    for (int pair = 0; pair < targets[0]->height; ++pair) {
        source.Convert(2 * pair, rows[0]);
        source.Convert(2 * pair + 1, rows[1]);
        for (size_t channel = 0; channel < targets.size(); ++channel) {
            TransformFirstLevelYuv422({rows[0][channel], rows[1][channel], pair}, *targets[channel],
                                      context);
        }
    }
}

void TransformPackedFields(const RowSource& source, Wavelets targets, const LevelContext& context) {
    // No row converter runs on this path, so the transform itself is told the precision and the
    // `lyuv` setting.
    const PackedScaling scaling = {source.conversion.precision, source.settings.lyuv};
    for (int pair = 0; pair < targets[0]->height; ++pair) {
        TransformPackedYuvFrame({source.Packed(2 * pair), source.Packed(2 * pair + 1), pair},
                                source.picture.format, scaling, targets, context);
    }
}

}  // namespace

EncodingBuffer AllocateEncodingBuffer(BufferAllocator* allocator, int width, int channelCount) {
    const size_t row = RoundUp(width, AlignedBuffer::kAlignment / sizeof(int16_t));
    // The pieces carved out below must add up to these rows and one `levelSize` per channel.
    const size_t rowCount = RowJob::kScratchSamplesPerPixel + 2 * channelCount;
    const size_t levelSize = ScratchBufferSize(width);
    EncodingBuffer buffer = {
        AlignedBuffer(allocator, rowCount * row * sizeof(int16_t) + channelCount * levelSize)};

    BumpAllocator pieces(buffer.block.Bytes());
    buffer.conversionScratch =
        BumpAllocate<uint16_t>(pieces, RowJob::kScratchSamplesPerPixel * row);
    for (int channel = 0; channel < channelCount; ++channel) {
        for (ChannelRows& rows : buffer.rowPair) rows[channel] = BumpAllocate<int16_t>(pieces, row);
        buffer.levelScratch[channel] = {BumpAllocate<uint8_t>(pieces, levelSize), levelSize};
    }
    return buffer;
}

void TransformFirstLevel(const RowSource& source, Wavelets targets, const EncodingBuffer& buffer,
                         int roundingMode) {
    const LevelContext context = {roundingMode, buffer.levelScratch[0]};
    // Tested first, so progressive packed 8-bit input is converted as well; only its interlaced
    // frames skip the conversion.
    if (source.settings.progressive) {
        TransformProgressiveFrame(source, targets, buffer, roundingMode);
    } else if (IsPackedYuv8(source.picture.format)) {
        TransformPackedFields(source, targets, context);
    } else {
        TransformConvertedFields(source, targets, buffer.rowPair, context);
    }
}

}  // namespace ZARN::Codec
