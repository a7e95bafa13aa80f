#pragma once

#include <array>

#include "codec/decoder/sample/coded_view.h"
#include "codec/decoder/transform/plane_source.h"
#include "codec/threads/worker_pool.h"
#include "codec/wavelet/channel_transform.h"

namespace ZARN::Codec {

/// The wavelets of one view, which are kept from sample to sample. Their last level is never
/// inverted as a whole: its rows go straight to the output.
class Pyramid {
public:
    /// Decodes the bands that `scale` needs, of the first `channels` channels of a checked view,
    /// and inverts the levels above it. The lowpass bands are raised a little, so that dropping
    /// the bits that `outputFormat` lacks rounds about evenly. Throws `std::bad_alloc`.
    void Decode(const CodedView& view, PictureScale scale, int channels,
                CodecPixelFormat outputFormat, BufferAllocator* allocator, WorkerPool& pool);

    /// Frame 0, or frame 1 of a group, at the scale that was decoded. Valid until the next
    /// `Decode`.
    PlaneSource Frame(int frame) const;

private:
    bool IsGroup() const { return header.transformType == TransformType::FieldPair; }
    /// The bits of the lowpass band in `slot`.
    int DepthOf(int slot) const;
    int GainOf(int slot) const;

    void AllocateWavelets(BufferAllocator* allocator);
    void DecodeBands(const CodedView& view, CodecPixelFormat outputFormat, WorkerPool& pool);
    void ReconstructWavelet(int slot, WorkerPool& pool);
    void InverseTemporalWavelet(WorkerPool& pool);

    PlaneSource LastLevel(int frame) const;
    PlaneSource BandImage(int slot) const;
    PlaneSource QuarterOfGroup(int frame) const;
    PlaneSource Describe(int precision) const;

    SampleHeader header;
    PrescaleShifts prescale{};
    PictureScale scale;
    int channelCount = 0;
    std::array<ChannelTransform, kMaxChannels> transforms;
};

}  // namespace ZARN::Codec
