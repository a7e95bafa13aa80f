#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codec/decoder/decoder.h"

namespace ZARN::Testing {

/// A decoder with its output switched on, and a frame for it with no byte to spare.
struct TestDecoder {
    static constexpr uint8_t kUntouched = 0xEE;

    Codec::DecoderState state;
    std::vector<uint8_t> frame;
    ptrdiff_t pitch = 0;

    /// The size is that of the full picture, also for `DecodedResolution::Lowpass`.
    TestDecoder(int width, int height, Codec::CodecPixelFormat format,
                Codec::DecodedResolution resolution = Codec::DecodedResolution::Full,
                int frames = 1);

    int Width() const { return state.output.width; }
    int Height() const { return state.output.height; }

    /// Fills the frame with `kUntouched` first.
    Codec::CodecStatus Decode(std::span<const uint8_t> sample,
                              Codec::ColorParameters* parameters = nullptr);
};

}  // namespace ZARN::Testing
