#pragma once

#include "codec/decoder/output/row_driver.h"

namespace ZARN::Codec {

/// Writes the whole picture by the route that suits the source, the resolution and the format.
/// False, with nothing written, if there is none. Throws `std::bad_alloc`.
///
/// The format is one that can be packed or, from a Bayer sample, a mosaic. The width is a multiple
/// of 8, except for mosaics, the 13-bit formats and a payload that is written as it is stored.
bool WriteView(const DecoderJob& job);

}  // namespace ZARN::Codec
