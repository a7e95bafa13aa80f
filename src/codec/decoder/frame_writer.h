#pragma once

#include <array>
#include <span>

#include "codec/decoder/workspace.h"

namespace ZARN::Codec {

/// One frame, ready to be written. The plan has passed its checks, and so has the output.
struct FrameJob {
    const SamplePlan& plan;
    const SampleHeader& header;
    std::array<PlaneSource, 2> views;
    bool twoViewSample = false;
    bool rawPayload = false;
    ColorSpaceFlags colorSpace{};
    AspectRatio aspect;

    const OutputDescription& description;
    std::span<uint8_t> outputBuffer;
    ptrdiff_t outputPitch = 0;
};

/// Grades the views and writes them: straight into the output where the plan allows, and otherwise
/// through the warp, the mask and the composition. Throws `std::bad_alloc`.
CodecStatus ReconstructFrame(const FrameJob& job, DecoderColors& colors,
                             DecoderWorkspace& workspace);

}  // namespace ZARN::Codec
