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
    int channelsToDecode = 1;  ///< The eyes that are wanted.
    int channelIndex = 0;      ///< The eye that a single frame shows.
    ChannelMixMode stereoLayout = ChannelMixMode::Separate;
    bool swapsMix = false;
    bool cancelsCrosstalk = false;

    /// The views that are decoded, and the sample's number for each.
    int viewCount = 1;
    std::array<int, 2> views = {0, 1};

    /// How a single view has to be taken apart, and which half of it comes first.
    StereoPacking sourceStereoPacking = StereoPacking::None;
    int firstHalf = 0;

    int FrameCount() const { return MixesEyes(stereoLayout) ? 1 : channelsToDecode; }
};

struct SamplePlan {
    StereoPlan stereo;

    /// Each view as it is decoded: straight into the output, or into a frame of the image stage.
    OutputDescription view;
    bool intermediateActive = false;

    PictureScale scale;
    /// Payloads that go side by side are read at half their size, and each row is written twice.
    bool halvedForStereo = false;
    /// That of `view`. For a Bayer sample it is that of the planes, or says how they are enlarged.
    DecodedResolution workingResolution = DecodedResolution::Full;
};

/// What the plan needs to know about the sample.
struct SampleFacts {
    const SampleHeader& header;
    int sampleChannels = 1;  ///< Its views.
    bool rawPayload = false;
};

/// Switches on the stages that neither the settings nor an explicit list rule out.
void EnableProcessingStages(ColorParameters& parameters);

/// 1 or 2. Only the caller's own channel word can ask for two frames: it is the caller who has to
/// have room for them.
int FramesAskedFor(const ColorParameters& parameters);

/// With `plain` the first view is decoded alone, and not framed.
CodecStatus PlanSample(const OutputDescription& output, const SampleFacts& sample,
                       const ActiveMetadata& metadata, bool plain, SamplePlan& plan);

/// The bytes that `height` rows take up, with their gaps and in all planes.
size_t OutputBytes(const OutputDescription& output, int height, ptrdiff_t pitch);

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
