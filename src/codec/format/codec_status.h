#pragma once

#include <cstdint>

namespace ZARN::Codec {

/// The first failure of a bitstream, which it keeps.
enum class BitstreamError : uint32_t { None = 0, BufferFull = 2, EndOfData = 3, UnexpectedTag = 7 };

/// Why a sample could not be encoded or decoded.
enum class CodecStatus : uint32_t {
    Ok = 0,
    BandTrailerMissing = 15,
    OutOfMemory = 31,
    FrameSize = 35,  ///< The sample, the decoder and the output do not fit together.
    Resolution = 36,
    SampleType = 37,
    TransformType = 38,
    GroupLength = 39,
    ChannelCount = 40,
    WaveletCount = 41,
    SubbandCount = 42,
    SpatialLevels = 43,
    FirstWaveletType = 44,
    UnknownRequiredTag = 46,
    BandNotDecoded = 51,
    ChannelNumberMissing = 52,
    NullTag = 54,
    InvalidFormat = 55,
    UnknownPyramid = 62,  ///< A summary cannot tell the frame size from the lowpass band.
    Bitstream = 256,      ///< The decoder adds the `BitstreamError`.
};

}  // namespace ZARN::Codec
