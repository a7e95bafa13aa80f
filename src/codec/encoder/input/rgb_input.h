#pragma once

#include "codec/encoder/input/input_picture.h"

namespace ZARN::Codec {

/// For the RGB formats, and for `Float4` to RGB. Null where there is no such conversion.
RowConverter FindRgbConverter(CodecPixelFormat input, EncodedFormat encoded);

}  // namespace ZARN::Codec
