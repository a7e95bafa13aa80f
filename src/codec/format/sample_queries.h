// What can be learnt from an untrusted sample, or from its header, without decoding it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codec/format/sample_header.h"

namespace ZARN::Codec {

/// Whether the sample holds pictures of its own: an intra frame or a group.
bool IsKeyFrameSample(std::span<const uint8_t> sample);

/// The chunks of metadata tuples of the sample's first view, in order, as parts of `sample`.
std::vector<std::span<const uint8_t>> FindSampleMetadata(std::span<const uint8_t> sample);

/// The shape of a picture whose size at full resolution is `width` by `height`.
///
/// A `pixelAspect` without a zero in it decides, and the decoder then keeps the result as the
/// header's aspect. Otherwise `stored`, the header's aspect, does, unless it is not positive or
/// the 16:9 that every sample has by default: then the size is all there is to go by.
AspectRatio GetPictureAspect(int width, int height, AspectRatio stored, AspectRatio pixelAspect);

}  // namespace ZARN::Codec
