/*
 * Sets up a decoder for one picture size and format, together with a frame of the exact size, and
 * decodes samples into it. The constructor and Decode throw when the decoder refuses the setup or
 * contradicts itself, while an ordinary decoding error is returned as a status.
 */
#include "support/decoding/decoding.h"

#include <algorithm>
#include <stdexcept>

#include "codec/decoder/sample_plan.h"

namespace ZARN::Testing {

using namespace Codec;

TestDecoder::TestDecoder(int width, int height, CodecPixelFormat format,
                         DecodedResolution resolution, int frames) {
    // A lowpass picture is an eighth of the full one each way: 1920 x 1080 becomes 240 x 135.
    const int divisor = resolution == DecodedResolution::Lowpass ? 8 : 1;
    if (!InitDecoder(nullptr, state, width / divisor, height / divisor, format, resolution)) {
        throw std::runtime_error("the decoder refuses this size");
    }
    state.decodeFlags = DecodeFlags::Output;
    state.threadLimit = 2;
    pitch = IsBayerFormat(format) ? 2 * Width() : static_cast<ptrdiff_t>(RowBytes(format, Width()));
    // Further planes add half a width of bytes for each row. The pitch is set first, as the size
    // depends on it.
    frame.resize((pitch + (HasSeveralPlanes(format) ? Width() / 2 : 0)) * Height() * frames);
}

CodecStatus TestDecoder::Decode(std::span<const uint8_t> sample, ColorParameters* parameters) {
    // Refilled for each sample, so that output of an earlier one cannot pass for this one's.
    std::ranges::fill(frame, kUntouched);
    if (DecodeSample(state, sample, frame, pitch, parameters) != (state.error == CodecStatus::Ok)) {
        throw std::runtime_error("the decoder's result and its error disagree");
    }
    return state.error;
}

}  // namespace ZARN::Testing
