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
};

/// Both eyes always go through the same resamplers, so that neither is sharper than the other.
struct Framing {
    std::array<EyeFraming, 2> eyes;
    float slope = 0;  ///< At most how much the columns' values change from one edge to the other.

    bool ScalesRows() const;
    bool ScalesColumns() const;
    bool MovesColumns() const;
};

/// A sample with a single view flips both eyes alike.
Framing FramingOf(const ColorParameters& parameters, bool twoViewSample);

std::optional<Vignette> VignetteOf(const ColorParameters& parameters, int width, int height);

/// Whether any framing, mask or filter asks for the picture to be composed.
bool NeedsComposition(const ColorParameters& parameters);

/// The vertical half of the framing of `eye`, 0 or 1, in place on a picture that is `aspect` times
/// as wide as high: in `YCbYCr8`, `Bgr8`, `Bgra8`, `Rgb16`, `Rgba16`, `Rgb13` or `Rgba13`.
void ResampleFramedRows(const FrameView& frame, const Framing& framing, int eye, float aspect,
                        WorkerPool& pool);

}  // namespace ZARN::Codec
