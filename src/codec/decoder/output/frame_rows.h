// From the last level of an interlaced 4:2:2 sample, a source of `PlaneOrigin::FrameLevel`, to the
// output. Unless a route takes any format, the picture's width is a multiple of 8.
#pragma once

#include "codec/decoder/output/row_driver.h"

namespace ZARN::Codec {

/// To `CbYCrY8` or `YCbYCr8`.
void FrameRowsTo8BitYuvJob(const DecoderJob& job);

/// To `V210`, `Yu64`, `CbYCrY8`, `YCbYCr8`, `Bgr8` or `Bgra8`, by way of an interleaved row.
void FrameRowsToOutput(const DecoderJob& job);

/// To any format.
void FrameRowsToPlanar16Job(const DecoderJob& job);

}  // namespace ZARN::Codec
