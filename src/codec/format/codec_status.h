#pragma once

#include <cstdint>

namespace ZARN::Codec {

/// The first failure of a bitstream, which it keeps.
enum class BitstreamError : uint32_t { None = 0, BufferFull = 2, EndOfData = 3, UnexpectedTag = 7 };

/// Why a sample could not be encoded or decoded.
enum class CodecStatus : uint32_t {
    Ok = 0,
    BandTrailerMissing = 15,
    InvalidFormat = 55,
    Bitstream = 256,  ///< The decoder adds the `BitstreamError`.
};

}  // namespace ZARN::Codec
