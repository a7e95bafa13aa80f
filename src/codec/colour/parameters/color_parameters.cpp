/*
 * A reset builds a default set, copies the old clip part into it and only then overwrites the
 * original.
 */
#include "codec/colour/parameters/color_parameters.h"

#include <utility>

namespace ZARN::Codec {

void ResetColorParameters(ColorParameters& parameters, ColorSpaceFlags colorSpaceFlags) {
    ColorParameters neutral;
    static_cast<ClipParameters&>(neutral) = parameters;
    neutral.colorSpaceFlags = colorSpaceFlags;
    parameters = std::move(neutral);
}

}  // namespace ZARN::Codec
