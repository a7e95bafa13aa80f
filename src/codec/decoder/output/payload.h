// Pictures that are stored uncompressed. The sources read the caller's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "codec/decoder/output/row_driver.h"
#include "codec/format/sample_header.h"

namespace ZARN::Codec {

/// The payload of a sample: `V210` for 4:2:2, `Dpx0` for RGB, and for Bayer 12-bit sites in the
/// order that the header's input format gives them. Nothing if it is too short for the picture, or
/// of another kind. A Bayer source is of `PlaneOrigin::Sites`.
std::optional<PlaneSource> PayloadSource(const SampleHeader& header,
                                         std::span<const uint8_t> payload, MosaicPhase phase,
                                         PictureScale scale);

/// From a source of sites to the green and the differences that a coded sample has. At
/// `BayerQuarter` those of red and blue keep one more bit.
PlaneSource UnpackRawBayerRows(PlaneSource sites, DecodedResolution resolution);

/// The source at twice its height, with each row repeated.
PlaneSource RepeatRows(PlaneSource source);

/// A picture without a header or gaps between its rows: `Bgr8`, `Bgra8` or `Rgb13`, and `Rgb16` in
/// place of any other format. Nothing if there are too few bytes.
std::optional<PlaneSource> RawInputSource(std::span<const uint8_t> bytes, CodecPixelFormat format,
                                          int width, int height, PictureScale scale);

/// Whether a payload's samples only have to be moved or cut short to be in `format`.
bool HoldsPayloadAsStored(EncodedFormat encoded, CodecPixelFormat format);

// Without a grade, to such a format, from a source that has `rawData` and the picture's size.

void UnpackRawYuvFrame(const DecoderJob& job);
void UnpackRawRgbFrame(const DecoderJob& job);

}  // namespace ZARN::Codec
