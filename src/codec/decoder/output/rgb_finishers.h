// From the last wavelet level of an RGB or RGBA sample straight to the output, without a grade. The
// picture's width is a multiple of 8.
#pragma once

#include "codec/decoder/output/row_driver.h"

namespace ZARN::Codec {

/// Keeps 12 bits, so that white and opaque are 65520.
void FinishRgbRowsToB64a(DecodedRow& row, const OutputPicture& picture);
void FinishRgbRowsToRgb10(DecodedRow& row, const OutputPicture& picture);

// Chroma is filtered 1-2-1 around the first pixel of each pair.

void FinishRgbRowsToRowPlanarYuv422(DecodedRow& row, const OutputPicture& picture);
void FinishRgbRowsToV210(DecodedRow& row, const OutputPicture& picture);

// RGB is dithered to 8 bits before it is converted.

/// To `CbYCrY8`, `YCbYCr8` or `Avu8`.
void FinishRgbRowsTo8BitYuv422(DecodedRow& row, const OutputPicture& picture);
/// To `AYCbCr8` or `CbYCrA8`.
void FinishRgbRowsTo8BitYuva4444(DecodedRow& row, const OutputPicture& picture);

// These invert the columns exactly. In RGB, what the sample does not cover is all zeros.

/// To `Bgr8` or `Bgra8`, dithered.
void ReconstructLastLevelRgb8(const DecoderJob& job);
/// To `Rgb16` or `Rgba16`.
void ReconstructLastLevelRgb16(const DecoderJob& job);
void ReconstructLastLevelRgbToYu64(const DecoderJob& job);

/// Planes of 9 to 16 bits to `Bgr8` or `Bgra8` in the same way.
void PackRgbRowDithered(const DecodedRow& row, const OutputPicture& picture);

}  // namespace ZARN::Codec
