// The last stage: frames the decoded eyes, mixes them into the output picture and filters that.
#pragma once

#include <array>
#include <cstdint>

#include "codec/colour/framing/filter_pass.h"
#include "codec/colour/parameters/color_parameters.h"
#include "codec/colour/parameters/frame_view.h"
#include "codec/colour/parameters/view_modes.h"
#include "codec/threads/worker_pool.h"

namespace ZARN::Codec {

struct Composition {
    /// Of one size and format: `Rgb13`, `Rgba13`, `Rgb16`, `Rgba16`, `Bgr8` or `Bgra8`. They are
    /// changed. For side by side they may already have half the output's width.
    std::array<FrameView, 2> eyes;
    int eyeCount = 1;
    int selectedEye = 0;  ///< Which eye a single frame shows.
    bool twoViewSample = false;

    int outputWidth = 0;
    ChannelMixMode mixMode = ChannelMixMode::Separate;
    bool swapped = false;
    std::array<uint32_t, 2> crosstalk{};  ///< For `CancelStereoCrosstalk`, unless both are 0.

    DecodedResolution resolution = DecodedResolution::Full;
    bool interlaced = false;  ///< Each field is framed by itself.
    float aspect = 1;

    int EyeOf(int frame) const { return eyeCount == 2 ? frame : selectedEye; }
    int OutputHeight() const { return eyes[0].height * (MixesEyes(mixMode) ? 1 : eyeCount); }
};

/// The rows have as many channels as the eyes, and 13 bits if those have; otherwise 16.
void ComposeOutputFrame(const Composition& composition, const ColorParameters& parameters,
                        WorkerPool& pool, const RowWriter& write);

}  // namespace ZARN::Codec
