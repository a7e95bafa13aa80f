#pragma once

#include "codec/colour/parameters/view_modes.h"
#include "codec/pixel/pixel_format.h"

namespace ZARN::Codec {

/// What a decoder is set up to deliver. No sample changes it.
struct OutputDescription {
    int width = 0;  ///< Of one view, at the decoded resolution.
    int height = 0;
    CodecPixelFormat outputFormat = CodecPixelFormat::None;
    DecodedResolution resolution = DecodedResolution::Full;
};

}  // namespace ZARN::Codec
