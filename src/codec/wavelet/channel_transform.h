#pragma once

#include <array>
#include <memory>

#include "codec/format/sample_header.h"
#include "codec/wavelet/wavelet_image.h"

namespace ZARN::Codec {

/// The pyramid of wavelets of one channel. By `transformType`, the slots hold:
///
///   slot   Spatial        FramePair               FieldPair
///   0      the frame      the first frame         the first frame
///   1      lowpass of 0   the second frame        the second frame
///   2      lowpass of 1   both lowpasses in time  both lowpasses in time
///   3      ...            the sum in 2            the difference in 2
///   4                     lowpass of 3            the sum in 2
///   5                     ...                     lowpass of 4
struct ChannelTransform {
    static constexpr int kTemporalSlot = 2;
    static constexpr int kDifferenceSlot = 3;
    static constexpr int kSumSlot = 4;

    TransformType transformType = TransformType::Spatial;
    int groupLength = 0;
    int levelCount = 0;
    int waveletCount = 0;
    int spatialLevels = 0;
    PrescaleShifts prescale{};
    std::array<std::unique_ptr<WaveletImage>, kMaxWavelets> wavelets;

    /// The smallest wavelet, whose lowpass band is the one that is stored.
    const WaveletImage& Top() const { return *wavelets[waveletCount - 1]; }
};

/// Where the input of a spatial wavelet above the first level comes from.
struct WaveletSource {
    int slot = 0;
    int band = 0;
};

WaveletSource SourceOfWavelet(TransformType type, int slot);

/// The whole pyramid for a channel of this size, with its band scales and no prescale. Throws
/// `std::bad_alloc`. `spatialLevels` is at most 5, and 3 for `TransformType::FieldPair`.
ChannelTransform AllocateChannelWavelets(BufferAllocator* allocator, TransformType type, int width,
                                         int height, int spatialLevels);

/// The shifts that keep samples of `precision` bits within 16 bits all the way up. A precision
/// other than 8, 10 and 12 changes nothing.
void SetDefaultPrescale(ChannelTransform& transform, TransformType type, int precision);

/// Whether a reader that does not know of prescale words would assume these shifts: none at 8 bits,
/// and at any other precision those for 10 bits.
bool IsDefaultPrescale(const ChannelTransform& transform, int precision);

int CountEncodedSubbands(const ChannelTransform& transform);

/// Gives `target` the shape of `source`, but none of its wavelets.
void CopyChannelInfo(ChannelTransform& target, const ChannelTransform& source);
void SetTransformFromHeader(ChannelTransform& transform, const SampleHeader& header);

}  // namespace ZARN::Codec
