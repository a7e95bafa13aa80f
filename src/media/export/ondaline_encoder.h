#pragma once

#include <memory>

#include "codec/encoder/odhd.h"
#include "media/export/media_encoder.h"
#include "media/export/readback_queue.h"

namespace ZARN {

/// ODHD through the codec's pool. Frames are read back while others are being encoded, and the
/// pool reads them where they land.
class OndalineEncoder final : public BaseMediaEncoder {
public:
    using BaseMediaEncoder::BaseMediaEncoder;

    static bool CanEncode(const VideoFormat& format);
    static Movie::TrackFormat BuildMediaType(const VideoFormat& format);

    bool Begin() override;
    StepStatus EncodeNext() override;
    CodecEnd Finish() override;

private:
    struct ReleasePool {
        void operator()(Codec::EncoderPool* pool) const { Codec::ODHD_ReleaseEncoderPool(pool); }
    };

    StepStatus WriteOldestSample();
    bool SubmitPending(bool wait);
    void ReadBackFrame();

    size_t Pending() const { return frames.Size() - inFlight; }

    ReadbackQueue frames;
    size_t inFlight = 0;  ///< This many of the oldest `frames` are in the pool.
    uint32_t submitIndex = 0;
    std::unique_ptr<Codec::EncoderPool, ReleasePool> pool;  ///< Reads `frames`, so it goes first.
};

}  // namespace ZARN
