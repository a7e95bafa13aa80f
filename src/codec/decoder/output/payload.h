// Pictures that are stored uncompressed. The sources read the caller's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "codec/colour/demosaic/demosaic.h"
#include "codec/decoder/transform/plane_source.h"
#include "codec/format/sample_header.h"

namespace ZARN::Codec {

/// The payload of a sample: `V210` for 4:2:2, `Dpx0` for RGB, and for Bayer 12-bit sites in the
/// order that the header's input format gives them. Nothing if it is too short for the picture, or
/// of another kind.
std::optional<PlaneSource> PayloadSource(const SampleHeader& header,
                                         std::span<const uint8_t> payload, MosaicPhase phase,
                                         PictureScale scale);

/// A picture without a header or gaps between its rows: `Bgr8`, `Bgra8` or `Rgb13`, and `Rgb16` in
/// place of any other format. Nothing if there are too few bytes.
std::optional<PlaneSource> RawInputSource(std::span<const uint8_t> bytes, CodecPixelFormat format,
                                          int width, int height);

}  // namespace ZARN::Codec
