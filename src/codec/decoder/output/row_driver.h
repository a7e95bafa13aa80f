#pragma once

#include <functional>
#include <span>

#include "codec/colour/demosaic/demosaic.h"
#include "codec/decoder/output/decoded_row.h"
#include "codec/decoder/output/output_picture.h"
#include "codec/decoder/transform/workers.h"

namespace ZARN::Codec {

struct DemosaicSetting {
    DemosaicFilter filter = DemosaicFilter::None;
    bool adaptive = false;
    bool clampsOutliers = false;
};

/// What only the routes of Bayer samples read.
struct BayerSettings {
    MosaicPhase phase = MosaicPhase::Rggb;
    std::span<const uint16_t> curveTable;  ///< For a mosaic; may be empty.
    DemosaicSetting demosaic;
    AlignedBuffer* reconstructBuffer = nullptr;  ///< For a demosaic, which makes it large enough.
};

/// One view of one frame, to be written. The picture is at least as wide as the source.
struct DecoderJob {
    const PlaneSource& source;
    const OutputPicture& picture;
    const DecoderWorkers& workers;
    /// That of the picture or, for Bayer samples, of the planes and the way they are enlarged.
    DecodedResolution resolution = DecodedResolution::Full;
    BayerSettings bayer;
};

/// The channels of a sample that an output format has a use for.
int ChannelsNeeded(EncodedFormat encoded, CodecPixelFormat output);

using RowSink = std::function<void(DecodedRow&)>;

/// Hands `sink` `height` rows of `width` pixels, from all threads and in no fixed order. `width` is
/// at least the source's; what the source does not cover is black.
void ReconstructOutputRows(const DecoderJob& job, int width, int height, const RowSink& sink,
                           Arithmetic arithmetic = Arithmetic::Saturating);

/// Writes one row of the picture, and touches no other.
using FinishRowsRoutine = void (*)(DecodedRow&, const OutputPicture&);

/// Runs `finish` on every row of the picture.
void RunFinishRowsJob(const DecoderJob& job, FinishRowsRoutine finish,
                      Arithmetic arithmetic = Arithmetic::Saturating);

}  // namespace ZARN::Codec
