// From lowpass bands straight to the output, without a grade. The picture's width is a multiple
// of 8. A format for which a route has no packer of its own goes through the general one.
#pragma once

#include "codec/decoder/output/row_driver.h"

namespace ZARN::Codec {

/// From 4:2:2 at any reduced resolution, or from RGB and RGBA at the lowest. Bits are dropped
/// without dither.
void PackBandFrame(const DecoderJob& job);

/// From RGB at half resolution.
void PackHalfRgbFrame(const DecoderJob& job);

/// From RGB at quarter resolution, of an intra frame or of one frame of a group.
void OutputQuarterFrame(const DecoderJob& job);

}  // namespace ZARN::Codec
