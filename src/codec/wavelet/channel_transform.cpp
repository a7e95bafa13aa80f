/*
 * Lays out the pyramid of wavelets of one channel and answers questions about its shape. The
 * layout rests on a mapping from a slot to the slot and band it is filtered from. Above the
 * frames, sizes, levels and band scales follow from that source, so the slots are built in
 * increasing order. No samples are touched here, and prescale shifts are a separate step after
 * allocation.
 */
#include "codec/wavelet/channel_transform.h"

namespace ZARN::Codec {
namespace {

/// The levels that a type has besides its `spatialLevels`, as a decoder counts them.
int ExtraLevels(TransformType type) {
    return type == TransformType::Spatial ? 0 : type == TransformType::FieldPair ? 1 : 2;
}

// At 12 bits the levels marked `deep` shift by 2 as well: Spatial gives {0, 2, 0} at 10 bits and
// {0, 2, 2} at 12.
PrescaleShifts DefaultPrescale(TransformType type, int precision) {
    if (precision == 8) return {};
    const int deep = precision == 12 ? 2 : 0;
    if (type == TransformType::Spatial) return {0, 2, deep};
    if (type == TransformType::FieldPair) return {0, 0, 0, deep, 2, deep};
    return {};
}

/// Each filter pass doubles the lowpass and leaves the highpass as it is.
PerBand BandScales(const ChannelTransform& transform, int slot) {
    const WaveletType type = transform.wavelets[slot]->waveletType;
    const WaveletSource source = SourceOfWavelet(transform.transformType, slot);
    // A frame has no source wavelet, and slot 0 would map to slot -1, so the lookup must stay
    // behind this test. For FieldPair the lowpass scale is 4 for a frame, 8 in time, 32 for the
    // sum wavelet and 128 above it.
    const int gain =
        type == WaveletType::Frame ? 1 : transform.wavelets[source.slot]->bandScale[source.band];

    if (transform.transformType == TransformType::FramePair) {
        const int scale = type == WaveletType::Frame ? 1 : type == WaveletType::Temporal ? 2 : 4;
        return {scale * gain, scale * gain, scale * gain, scale * gain};
    }
    if (type == WaveletType::Temporal) return {2 * gain, gain, 0, 0};
    return {4 * gain, 2 * gain, 2 * gain, gain};
}

void SetBandScaleFactors(ChannelTransform& transform) {
    // Upwards, because a wavelet multiplies the scale of its source, which sits in a lower slot.
    for (int slot = 0; slot < transform.waveletCount; ++slot) {
        transform.wavelets[slot]->bandScale = BandScales(transform, slot);
    }
}

}  // namespace

WaveletSource SourceOfWavelet(TransformType type, int slot) {
    if (type == TransformType::FieldPair) {
        if (slot == ChannelTransform::kDifferenceSlot) return {ChannelTransform::kTemporalSlot, 1};
        if (slot == ChannelTransform::kSumSlot) return {ChannelTransform::kTemporalSlot, 0};
    }
    return {slot - 1, 0};
}

ChannelTransform AllocateChannelWavelets(BufferAllocator* allocator, TransformType type, int width,
                                         int height, int spatialLevels) {
    const int frames = type == TransformType::Spatial ? 1 : 2;
    ChannelTransform transform{.transformType = type,
                               .groupLength = frames,
                               .waveletCount = spatialLevels + (frames == 1 ? 1 : 3),
                               .spatialLevels = spatialLevels};
    const auto create = [&](int slot) {
        if (slot < frames) {
            return CreateWavelet(allocator, width / 2, height / 2, 1, WaveletType::Frame);
        }
        // The loop below fills the slots upwards, so the source exists by now. The temporal
        // wavelet maps to slot 1, and both frames have the same size.
        const WaveletImage& source = *transform.wavelets[SourceOfWavelet(type, slot).slot];
        if (frames == 2 && slot == ChannelTransform::kTemporalSlot) {
            return CreateWavelet(allocator, source.width, source.height, 2, WaveletType::Temporal);
        }
        return CreateWavelet(allocator, source.width / 2, source.height / 2, source.level + 1,
                             WaveletType::Spatial);
    };
    for (int slot = 0; slot < transform.waveletCount; ++slot) {
        transform.wavelets[slot] = std::make_unique<WaveletImage>(create(slot));
    }
    SetBandScaleFactors(transform);
    // This is not the number of wavelets: a FieldPair with 3 spatial levels has 6 of them but 4
    // levels, since the frames share level 1, and the difference and the sum share level 3.
    transform.levelCount = transform.Top().level;
    return transform;
}

void SetDefaultPrescale(ChannelTransform& transform, TransformType type, int precision) {
    if (precision != 8 && precision != 10 && precision != 12) return;
    transform.prescale = DefaultPrescale(type, precision);
}

bool IsDefaultPrescale(const ChannelTransform& transform, int precision) {
    // FramePair counts as not default here even when its shifts are all zero.
    if (precision != 8 && transform.transformType == TransformType::FramePair) return false;
    return transform.prescale == DefaultPrescale(transform.transformType, precision == 8 ? 8 : 10);
}

int CountEncodedSubbands(const ChannelTransform& transform) {
    // Each four-band wavelet adds three highpass bands. The other `groupLength` bands are the
    // lowpass of the top and, for a pair, the temporal highpass (FramePair) or the lowpass of the
    // difference (FieldPair). FieldPair with 3 spatial levels has 3 * 5 + 2 = 17.
    const int fourBandWavelets = transform.transformType == TransformType::FramePair
                                     ? transform.levelCount
                                     : transform.spatialLevels + transform.groupLength;
    return 3 * fourBandWavelets + transform.groupLength;
}

void CopyChannelInfo(ChannelTransform& target, const ChannelTransform& source) {
    target.transformType = source.transformType;
    target.groupLength = source.groupLength;
    target.waveletCount = source.waveletCount;
    target.spatialLevels = source.spatialLevels;
    target.levelCount = source.spatialLevels + ExtraLevels(source.transformType);
}

// Leaves `groupLength` and the level counts as they were, and `CountEncodedSubbands` depends on
// those.
void SetTransformFromHeader(ChannelTransform& transform, const SampleHeader& header) {
    transform.transformType = header.transformType;
    transform.waveletCount = header.waveletCount;
}

}  // namespace ZARN::Codec
