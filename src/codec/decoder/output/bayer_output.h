// Writes the planes of a Bayer sample, which have one sample for each 2x2 cell.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/colour/parameters/color_parameters.h"
#include "codec/decoder/output/row_driver.h"

namespace ZARN::Codec {

// As a mosaic, which is twice the size of the planes.

/// `Bayer102` and `Byr4`, 16-bit mosaics; and `Bayer103`, whose rows are runs of 10-bit red and
/// first green, then of second green and blue.
bool IsMosaicOutput(CodecPixelFormat format);

/// From 14-bit encoded levels to linear light.
std::vector<uint16_t> BuildCurveTable(uint32_t curveWord);

/// To `Bayer102` or `Byr4`.
void WriteBayerMosaicRows(const DecoderJob& job);
void WriteBayerMosaicRowsFromBands(const DecoderJob& job);
/// To `Bayer103`.
void WriteBayerRunRows(const DecoderJob& job);

// To the same formats from a source of `PlaneOrigin::Sites`.

void UnpackRawBayerToBayer16(const DecoderJob& job);
void UnpackRawBayerToBayer10(const DecoderJob& job);

// One pixel for each cell. All but the first are graded, and write any format that can be packed.

/// To `CbYCrY8` or `YCbYCr8`, always by BT.709. The width is a multiple of 8.
void FinishBayerRowsTo8BitYuv422(DecodedRow& row, const OutputPicture& picture);
void FinishBayerRowsWithColor(DecodedRow& row, const OutputPicture& picture);
void WriteBayerRowsHalfSize(DecodedRow& row, const OutputPicture& picture);
/// From bands.
void WriteBayerRowsQuarterSize(DecodedRow& row, const OutputPicture& picture);

/// Four like pixels for each cell of the smallest band, in `Rgb16`. The width is even.
void PackBayerBandRowsToRg48(const DecoderJob& job);

// Demosaiced and graded, to any format that can be packed. These throw `std::bad_alloc`.

DemosaicSetting DemosaicSettingOf(const ColorParameters& parameters, CodecPixelFormat format);

/// The picture is twice the size of the planes.
void DemosaicOutputRows(const DecoderJob& job);
/// The picture has twice the planes' height, but only their width.
void DemosaicOutputRowsSimple(const DecoderJob& job);

}  // namespace ZARN::Codec
