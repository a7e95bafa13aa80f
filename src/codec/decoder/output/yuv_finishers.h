// From the last wavelet level of a progressive 4:2:2 sample to the output. Unless a finisher takes
// any format, the picture's width is a multiple of 8.
#pragma once

#include "codec/decoder/output/row_driver.h"

namespace ZARN::Codec {

/// To `CbYCrY8` or `YCbYCr8`, dithered.
void FinishRowsTo8BitYuv422(DecodedRow& row, const OutputPicture& picture);
void FinishRowsToBgra(DecodedRow& row, const OutputPicture& picture);
void FinishRowsToV210OrYu64(DecodedRow& row, const OutputPicture& picture);

/// To 8-bit 4:2:2, and to RGB of 8, 10 or 16 bits other than `Rgba16`.
void FinishRowsViaOutputComposer(DecodedRow& row, const OutputPicture& picture);

/// To any format, with each pair's chroma repeated or interpolated.
void FinishRowsViaYuv444(DecodedRow& row, const OutputPicture& picture);

/// To any format, through 13-bit RGB and the grade.
void FinishRowsGeneral(DecodedRow& row, const OutputPicture& picture);

/// To `V210` or `Yu64`, with the columns inverted exactly.
void ReconstructLastLevelYuv422(const DecoderJob& job);

}  // namespace ZARN::Codec
