#pragma once

#include <array>

#include "codec/decoder/sample/coded_view.h"
#include "codec/decoder/transform/plane_source.h"
#include "codec/decoder/transform/workers.h"
#include "codec/wavelet/channel_transform.h"

namespace ZARN::Codec {

/// The wavelets of one view, which are kept from sample to sample. Their last level is never
/// inverted as a whole: its rows go straight to the output.
class Pyramid {
public:
    /// Decodes the bands that `scale` needs, of the first `channels` channels of a checked view,
    /// and inverts the levels above it. The lowpass bands are raised a little, so that dropping
    /// the bits that `outputFormat` lacks rounds about evenly. `workers` are for pictures at least
    /// as wide as this one at its scale. Throws `std::bad_alloc`.
    void Decode(const CodedView& view, PictureScale scale, int channels,
                CodecPixelFormat outputFormat, const DecoderWorkers& workers);

    /// Frame 0, or frame 1 of a group, at the scale that was decoded. Valid until the next
    /// `Decode`.
    PlaneSource Frame(int frame) const;

private:
    struct BandJob {
        int channel;
        size_t subband;
        size_t bytes;
    };

    bool IsGroup() const { return header.transformType == TransformType::FieldPair; }
    bool IsTemporalHighpass(int slot) const;
    /// The bits of the lowpass band in `slot`.
    int DepthOf(int slot) const;

    void InitDecoderTransforms(BufferAllocator* allocator);
    void RunBandJobs(const CodedView& view, CodecPixelFormat outputFormat, WorkerPool& pool);
    void DecodeBandJob(const BandJob& job, const CodedView& view, CodecPixelFormat outputFormat);
    void ReconstructWavelet(int slot, const DecoderWorkers& workers);
    void InverseTemporalWavelet(WorkerPool& pool);

    PlaneSource LastLevel(int frame) const;
    PlaneSource FrameLevel(int frame) const;
    PlaneSource BandImage(int slot) const;
    PlaneSource QuarterOfGroup(int frame) const;

    /// `readChannel(transform, rows, request)` fills a pair of rows of one channel.
    PlaneSource Source(PlaneOrigin origin, int precision, auto readChannel) const;

    SampleHeader header;
    PrescaleShifts prescale{};
    PictureScale scale;
    int channelCount = 0;
    std::array<ChannelTransform, kMaxChannels> transforms;
};

}  // namespace ZARN::Codec
