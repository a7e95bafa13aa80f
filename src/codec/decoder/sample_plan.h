// Everything that is decided about a sample before any of it is decoded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "codec/colour/metadata/active_metadata.h"
#include "codec/decoder/output_description.h"
#include "codec/decoder/transform/plane_source.h"
#include "codec/format/codec_status.h"

namespace ZARN::Codec {

/// Which of the sample's views become which eyes, and how those are put together.
struct StereoPlan {
    int eyeCount = 1;
    int selectedEye = 0;  ///< The one that a single frame shows.
    ChannelMixMode mixMode = ChannelMixMode::Separate;
    bool swapsMix = false;
    bool cancelsCrosstalk = false;

    /// The views that are decoded, and the sample's number for each.
    int viewCount = 1;
    std::array<int, 2> views = {0, 1};

    /// How a single view has to be taken apart, and which half of it comes first.
    StereoPacking packing = StereoPacking::None;
    int firstHalf = 0;

    int FrameCount() const { return MixesEyes(mixMode) ? 1 : eyeCount; }
};

/// How the planes become pixels.
enum class PlaneRoute { Rows, BayerCells, Demosaic, DemosaicHalfWidth, Mosaic };

struct SamplePlan {
    StereoPlan stereo;

    /// Each view as it is decoded: straight into the output, or into a frame of the image stage.
    OutputDescription view;
    bool composed = false;

    PictureScale scale;
    PlaneRoute route = PlaneRoute::Rows;
};

/// What the plan needs to know about the sample.
struct SampleFacts {
    const SampleHeader& header;
    int viewCount = 1;
    bool uncompressed = false;
};

/// Switches on the stages that neither the settings nor an explicit list rule out.
void EnableProcessingStages(ColorParameters& parameters);

/// With `plain` the first view is decoded alone, and not framed. Only the caller's own channel word
/// can ask for two frames: it is the caller who has to have room for them.
CodecStatus PlanSample(const OutputDescription& output, const SampleFacts& sample,
                       const ActiveMetadata& metadata, bool plain, SamplePlan& plan);

/// Whether the format can be written from such a sample, and `size` bytes hold `height` rows of it.
CodecStatus CheckOutput(const OutputDescription& output, EncodedFormat encoded, int height,
                        size_t size, ptrdiff_t pitch);

/// The decoder's flags, completed by what the header says or its size suggests.
ColorSpaceFlags ColorSpaceOf(const SampleHeader& header, ColorSpaceFlags decoders,
                             const ActiveMetadata& metadata);

/// The shape of the decoded picture.
AspectRatio AspectOf(const OutputDescription& output, const SampleHeader& header,
                     const ActiveMetadata& metadata);

}  // namespace ZARN::Codec
