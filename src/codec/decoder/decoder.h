// Turns ODHD samples back into pictures.
//
//     DecoderState decoder;
//     InitDecoder(nullptr, decoder, 1920, 1080, CodecPixelFormat::Bgra8, DecodedResolution::Full);
//     decoder.decodeFlags = DecodeFlags::Output;
//     if (!DecodeSample(decoder, sample, pixels, 1920 * 4)) Report(decoder.error);
//
// A decoder is used by one thread at a time, and shares its work out among threads of its own. The
// pictures do not depend on their number. Samples are not trusted: any bytes are safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "codec/colour/metadata/color_database.h"
#include "codec/decoder/output_description.h"
#include "codec/format/codec_status.h"
#include "platform/os/bit_flags.h"
#include "platform/os/buffer_allocator.h"

namespace ZARN::Codec {

enum class DecodeFlags : uint32_t {
    None = 0,
    Output = 1,    ///< Without it samples are decoded, but nothing is written.
    RawInput = 8,  ///< A "sample" is a picture in the output's size; see `RawInputSource`.
};
ZARN_BIT_FLAGS(DecodeFlags)

struct DecoderWorkspace;

struct DecoderState {
    DecoderState();
    ~DecoderState();

    // For the owner to set, after `InitDecoder`.

    DecodeFlags decodeFlags = DecodeFlags::None;
    bool skipColorSetup = false;  ///< Only the first view, and no framing.
    /// Where they are 0, a clip's metadata may set these two. They outlast `InitDecoder`.
    uint32_t threadLimit = 0;
    uint32_t affinityMask = 0;
    /// The matrix for samples that name none, and the range of RGB. Metadata may change it.
    ColorSpaceFlags colorSpace{};
    /// The grade and framing in force. Its override block and settings file are the owner's.
    DecoderColors colors;

    // For the owner to read.

    uint64_t userData = 0;
    OutputDescription output;
    CodecStatus error = CodecStatus::Ok;  ///< Of the last sample.
    uint32_t decodedFrames = 0;

    std::unique_ptr<DecoderWorkspace> workspace;  ///< Null until `InitDecoder`.
};

/// Prepares for pictures of `width` by `height` at full size. For `DecodedResolution::Lowpass` and
/// `DecodedResolution::HalfWidth` the size is that of the output. `allocator`, which may be null,
/// provides the wavelets, frames, tables and row buffers. False if the size leaves no pixel or is
/// larger than any sample, or if there is no memory.
bool InitDecoder(BufferAllocator* allocator, DecoderState& decoder, int width, int height,
                 CodecPixelFormat format, DecodedResolution resolution, uint64_t userData = 0);

/// Ends the decoder's threads and releases all that it holds.
void ClearDecoder(DecoderState& decoder);

/// Decodes one sample into `output`, whose rows lie `pitch` bytes apart. A negative pitch, like a
/// bottom-up format, puts the top row last. A smaller picture is padded with black. Both eyes of a
/// stereo clip, as two frames, make a picture of twice the height.
///
/// A group gives its first frame, and the short sample after it the second. A sequence header, and
/// such a sample with no group before it, succeed and write nothing.
///
/// `parameters`, if given, seed the decoder's own with the first sample, and get them back after
/// each. On failure `decoder.error` says why, the output is zeroed and the sample leaves no trace.
bool DecodeSample(DecoderState& decoder, std::span<const uint8_t> sample, std::span<uint8_t> output,
                  ptrdiff_t pitch, ColorParameters* parameters = nullptr);

}  // namespace ZARN::Codec
