#pragma once

#include <array>
#include <optional>

#include "codec/colour/framing/filters.h"
#include "codec/colour/framing/resamplers.h"
#include "codec/colour/parameters/color_parameters.h"
#include "codec/colour/parameters/frame_view.h"
#include "codec/threads/worker_pool.h"

namespace ZARN::Codec {

/// What the parameters, as far as their stages are switched on, do to one eye's picture. Lengths
/// are fractions of the frame.
struct EyeFraming {
    RowFraming row;

    float lift = 0;  ///< Upwards.
    float verticalScale = 1;
    float keystone = 0;  ///< How much more the right edge is scaled than the left.
    bool upsideDown = false;

    float sharpness = 0;

    bool MovesRows() const;
    bool MovesColumns() const;
};

/// `eye` is 0 or 1. A sample with a single view flips both eyes alike.
EyeFraming FramingOfEye(const ColorParameters& parameters, int eye, bool twoViewSample);

std::optional<Vignette> VignetteOf(const ColorParameters& parameters, int width, int height);

/// Whether any framing, mask or filter asks for the picture to be composed.
bool NeedsComposition(const ColorParameters& parameters);

/// The vertical half of the framing, in place on a frame in `Rgb13` or `Rgba13` whose picture is
/// `aspect` times as wide as high.
void ResampleFramedRows(const FrameView& frame, const EyeFraming& framing, float aspect,
                        WorkerPool& pool);

}  // namespace ZARN::Codec
