#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/encoder/encoder.h"
#include "codec/encoder/odhd.h"

namespace ZARN::Codec {

struct SampleBuffer {
    AlignedBuffer data;
    size_t capacity = 0;  ///< The bytes of `data` that a sample may take.
    size_t size = 0;      ///< Those that it does take.
};

/// What a pool is prepared for.
struct StreamFormat {
    int width = 0;
    int height = 0;
    uint32_t fourcc = 0;
    ODHD_EncodedFormat format = ODHD_EncodedFormat::Yuv422;
    ODHD_EncodeFlags flags = ODHD_EncodeFlags::None;

    /// `EncodedFormat::Unknown` if `format` is none of the four.
    EncodedFormat Target() const;
    int EncodedWidth() const { return format == ODHD_EncodedFormat::Bayer ? width / 2 : width; }
    int EncodedHeight() const { return format == ODHD_EncodedFormat::Bayer ? height / 2 : height; }
    /// For the flags that only 4:2:2 heeds.
    bool HasYuvFlag(ODHD_EncodeFlags flag) const {
        return format == ODHD_EncodedFormat::Yuv422 && HasAny(flags, flag);
    }

    bool operator==(const StreamFormat&) const = default;
};

struct EncodedFrame {
    uint32_t frameNumber = 0;
    ODHD_Error error = ODHD_Error::Ok;
    std::unique_ptr<SampleBuffer> sample;  ///< Null after an error.
};

/// One of a pool's encoders, with the buffer for its next sample.
class EncoderWorker {
public:
    EncoderWorker(BufferAllocator* allocator, EncoderEnvironment environment);

    /// Adds to `quality` the bits that ask for the encoded format. For the format that the worker
    /// has already, only the quality changes.
    ODHD_Error PrepareEncoderWorker(const StreamFormat& format, QualityWord& quality);

    /// After a successful preparation. A frame's quality of 0 stands for the one given then.
    EncodedFrame EncodeJobFrame(uint32_t frameNumber, InputFrame frame) noexcept;

    /// Takes one of `spares` if it has no buffer for the next sample.
    void ReuseSampleBuffer(std::vector<std::unique_ptr<SampleBuffer>>& spares);

private:
    bool InitEncoder(const EncoderParameters& parameters);
    ODHD_Error Encode(InputFrame frame);
    size_t SampleCapacity(int heightDivisor) const;
    bool AllocateSampleBuffer(int heightDivisor);

    BufferAllocator* allocator;
    EncoderEnvironment environment;
    StreamFormat stream;  ///< What `encoder` is for, if there is one.
    int channels = 0;     ///< Of the last preparation.
    QualityWord preparedQuality;
    std::unique_ptr<Encoder> encoder;
    std::unique_ptr<SampleBuffer> sample;
    std::unique_ptr<SampleBuffer> spare;
};

}  // namespace ZARN::Codec
