// The long ways to the output, which take 4:2:2, RGB and RGBA to any format that can be packed, and
// through the grade if there is one.
#pragma once

#include "codec/decoder/output/row_driver.h"

namespace ZARN::Codec {

/// Whether the rows have to go a long way even where their format has a short one.
bool TakesGeneralOutputPath(const DecoderJob& job);

/// Takes a widened 4:2:2 row through signed 13-bit RGB, which keeps what lies beyond black and
/// white. The grade works on the full range, so studio range comes last.
void GradeAndPackYuvRow(const DecodedRow& row, const OutputPicture& picture);

/// From a widened row of the last level.
void WriteOutputRowsFull(const DecoderJob& job, const DecodedRow& row);

/// Widens every row of the last level and writes it so.
void RunPlanarRowsJob(const DecoderJob& job);

/// From bands, at any reduced resolution.
void WriteOutputRowsReduced(const DecoderJob& job);

/// From a payload.
void WriteUncompressedOutputRows(const DecoderJob& job);

}  // namespace ZARN::Codec
