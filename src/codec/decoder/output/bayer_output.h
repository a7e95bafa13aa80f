// Writes the planes of a Bayer sample, which have one sample for each 2x2 cell.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codec/colour/demosaic/demosaic.h"
#include "codec/colour/parameters/color_parameters.h"
#include "codec/decoder/output/output_picture.h"
#include "codec/decoder/transform/plane_source.h"
#include "codec/wavelet/memory.h"

namespace ZARN::Codec {

/// `Bayer102` and `Byr4`, 16-bit mosaics; and `Bayer103`, whose rows are runs of 10-bit red and
/// first green, then of second green and blue.
bool IsMosaicOutput(CodecPixelFormat format);

/// From 14-bit encoded levels to linear light.
std::vector<uint16_t> BuildCurveTable(uint32_t curveWord);

/// The picture is twice the size of the planes. `curve` may be empty.
void WriteBayerMosaicRows(const PlaneSource& source, const OutputPicture& picture,
                          MosaicPhase phase, std::span<const uint16_t> curve, WorkerPool& pool);

/// One pixel for each cell.
void WriteBayerRowsHalfSize(const PlaneSource& source, const OutputPicture& picture,
                            WorkerPool& pool);

struct DemosaicSetting {
    DemosaicFilter filter = DemosaicFilter::None;
    bool adaptive = false;
    bool clampsOutliers = false;
};

DemosaicSetting DemosaicSettingOf(const ColorParameters& parameters, CodecPixelFormat format);

struct DemosaicJob {
    MosaicPhase phase = MosaicPhase::Rggb;
    DemosaicSetting setting;
    bool halfWidth = false;  ///< The picture has twice the planes' height, but only their width.
    BufferAllocator* allocator = nullptr;
};

/// The picture is twice the size of the planes. `buffer` is kept for the next frame.
void DemosaicOutputRows(const PlaneSource& source, const OutputPicture& picture,
                        const DemosaicJob& job, AlignedBuffer& buffer, WorkerPool& pool);

}  // namespace ZARN::Codec
