/*
 * Decides, before any decoding, how a sample is turned into the requested output: which eyes to
 * decode, at which resolution, whether through an intermediate frame, and whether the result fits.
 * `PlanSample` runs the steps in a fixed order, each narrowing the plan that the earlier ones
 * left: stereo, intermediate frame, side-by-side reduction, scale, Bayer planes, then the size
 * check. The caller's description stays unchanged, while the plan's `view` is a copy that the
 * steps adapt. The remaining functions settle processing flags, check the output buffer, and
 * choose colour space and aspect ratio.
 */
#include "codec/decoder/sample_plan.h"

#include <cstdlib>
#include <optional>

#include "codec/colour/framing/eye_framing.h"
#include "codec/decoder/output/bayer_output.h"
#include "codec/decoder/output/payload.h"
#include "codec/format/sample_queries.h"

namespace ZARN::Codec {
namespace {

using Format = CodecPixelFormat;
using Resolution = DecodedResolution;

// The channel word's low byte.
constexpr uint32_t kEyeByte = 0xFF;
constexpr uint32_t kFirstEye = 1;
constexpr uint32_t kSecondEye = 2;
constexpr uint32_t kBothEyes = kFirstEye | kSecondEye;
// Its high half.
constexpr uint32_t kSwapFlag = 1 << 16;
// The high half's value 4, which is bit 18 of the whole word.
constexpr uint32_t kCrosstalkFlag = 4 << 16;

// Each halving divides both sides by two: 1920 columns become 960, 480 and 240. `HalfWidth`
// narrows the width alone. Nothing is returned for other resolutions, which `PlanSample` reports
// as an error.
std::optional<PictureScale> ScaleOf(DecodedResolution resolution) {
    switch (resolution) {
        case DecodedResolution::Full:
        case DecodedResolution::BayerHalfWidth: return PictureScale{};
        case DecodedResolution::Half: return PictureScale{1};
        case DecodedResolution::Quarter: return PictureScale{2};
        case DecodedResolution::Lowpass: return PictureScale{3};
        case DecodedResolution::HalfWidth: return PictureScale{0, true};
        default: return std::nullopt;
    }
}

bool CanMix(ChannelMixMode mode, const OutputDescription& output) {
    // Modes that squeeze the eyes are refused at lowpass size; the other mixing modes are still
    // allowed there.
    const bool squeezes = SharesRows(mode) || mode == ChannelMixMode::SideBySide;
    return !IsBayerFormat(output.outputFormat) &&
           !(squeezes && output.resolution == DecodedResolution::Lowpass);
}

/// Only a word that asks for both eyes and nothing else has a mode and flags.
uint32_t MixingOf(uint32_t channelWord) {
    return (channelWord & kEyeByte) == kBothEyes ? channelWord : 0;
}

ChannelMixMode MixModeOf(uint32_t channelWord) {
    // The mode is the second byte: 0x00010203 asks for both eyes with mode 2 and the swap flag. A
    // word for a single eye yields mode 0.
    return ChannelMixMode{MixingOf(channelWord) >> 8 & 0xFF};
}

StereoPlan PlanStereo(const OutputDescription& output, int sampleChannels,
                      const ActiveMetadata& metadata) {
    const ColorParameters& parameters = metadata.parameters;
    const uint32_t callers = parameters.channelWordOverride;
    // A caller's word replaces the metadata's as a whole; the two are not merged.
    const uint32_t word = callers != 0 ? callers : parameters.channelWord;
    const uint32_t eyes = word & kEyeByte;
    const uint32_t mixing = MixingOf(word);
    const ChannelMixMode mode = MixModeOf(word);

    StereoPlan plan{.channelIndex = eyes == kSecondEye ? 1 : 0};
    // A mode that mixes but cannot be used here falls back to one eye. Without a mixing mode, two
    // eyes are decoded only if the caller's own word asks for both; the metadata's word is not
    // enough.
    if (MixesEyes(mode) ? CanMix(mode, output) : FramesAskedFor(parameters) == 2) {
        plan.channelsToDecode = 2;
        plan.stereoLayout = mode;
        plan.swapsMix = (mixing & kSwapFlag) != 0;
        // With both amounts at 0 there is nothing to cancel, and leaving this off avoids an
        // intermediate frame.
        plan.cancelsCrosstalk = (mixing & kCrosstalkFlag) != 0 &&
                                (metadata.crosstalkLeft != 0 || metadata.crosstalkRight != 0);
    }
    // Without an eye selection the views and the packing keep their defaults, and the swap of eyes
    // is not applied.
    if ((eyes & kBothEyes) == 0) return plan;

    // The swap flips the index: a request for the second eye, index 1, starts with view 0.
    const int first = plan.channelIndex ^ (parameters.frameFlags & FrameFlags::kSwapEyes ? 1 : 0);
    if (sampleChannels > 1) {
        plan.viewCount = plan.channelsToDecode;
        // Both entries are filled, but `viewCount` says how many of them are to be used.
        plan.views = {first, 1 - first};
    } else if (IsPacked(metadata.pf3d)) {
        // A sample with one channel can still hold both eyes in one packed picture, so a half is
        // chosen instead of a view.
        plan.sourceStereoPacking = metadata.pf3d;
        plan.firstHalf = first;
    }
    return plan;
}

/// Not counting 4:2:0.
bool Is8BitFormat(Format format) {
    using enum CodecPixelFormat;
    const Format base = BaseFormat(format);
    // These ranges rely on the order of the enumerators, so a format inserted between their ends
    // counts as 8-bit.
    return (base >= CbYCrY8 && base <= Bgra8TopDown) || (base >= Bgra8Host && base <= Avu8);
}

/// The image stage also takes what the direct routes are not made for: payloads that need
/// converting, and rows that end within a block of eight.
bool NeedsIntermediateFrame(const OutputDescription& output, const SampleFacts& sample,
                            const StereoPlan& stereo, const ActiveMetadata& metadata, bool plain) {
    if (IsBayerFormat(output.outputFormat)) return false;
    // A payload that is stored just as the output wants it is exempt from the rule on widths, as
    // no conversion takes place.
    const bool copied = sample.rawPayload && output.resolution == Resolution::Full &&
                        HoldsPayloadAsStored(sample.header.encodedFormat, output.outputFormat);
    // A width of 1920 passes, while 1916 leaves a remainder of 4 and goes through the intermediate
    // frame.
    if (!copied && (sample.rawPayload || output.width % 8 != 0)) return true;
    // These effects need the intermediate frame even for a payload that could be copied. `plain`
    // leaves out only the test for composition here.
    return MixesEyes(stereo.stereoLayout) || stereo.cancelsCrosstalk || IsPacked(metadata.pf3d) ||
           metadata.parameters.geoMeshActive || (!plain && NeedsComposition(metadata.parameters));
}

/// Eyes that go side by side in 8 bits lose nothing if their finest columns are never decoded.
void ReduceForSideBySide(const OutputDescription& output, const SampleFacts& sample,
                         SamplePlan& plan) {
    const StereoPlan& stereo = plan.stereo;
    if (!IsSideBySide(stereo.stereoLayout) || output.resolution != Resolution::Full ||
        IsPacked(stereo.sourceStereoPacking)) {
        return;
    }
    const bool bayer = sample.header.encodedFormat == EncodedFormat::Bayer;
    // Tests the caller's format, not `plan.view.outputFormat`, which may already be the deeper
    // intermediate format.
    const bool halfWidth = Is8BitFormat(output.outputFormat) && (bayer || !sample.rawPayload);
    // Raw payloads that do not take the half-width route are halved in both directions. `Fits`
    // makes up for the lost rows by doubling the height.
    plan.halvedForStereo = sample.rawPayload && !halfWidth;
    if (!halfWidth && !plan.halvedForStereo) return;
    plan.view.resolution = halfWidth ? Resolution::HalfWidth : Resolution::Half;
    // Each eye fills half of the row, so a 1920-column output is planned as 960 columns per eye.
    plan.view.width /= 2;
}

/// Bayer planes are half the size of their picture, so they mostly need one halving less.
void PlanBayerPlanes(const SampleFacts& sample, SamplePlan& plan) {
    PictureScale& scale = plan.scale;
    const OutputDescription& view = plan.view;
    // Must be read before the branches below change `scale`, to which it refers only through this
    // copy.
    const int planeWidth = scale.WidthOf(sample.header.width);
    const bool lowest = view.resolution == Resolution::Lowpass;
    if (IsBayerFormat(view.outputFormat)) {
        plan.workingResolution = Resolution::BayerMosaic;
    } else if (scale.halfWidth || view.resolution == Resolution::BayerHalfWidth) {
        plan.workingResolution = Resolution::BayerHalfWidth;
        // The planes already have half the picture's width, so no further scaling is left to do.
        scale = {};
    } else if (view.resolution == Resolution::Full) {
        // If the view is as wide as a plane, the working resolution stays `Full` and the planes
        // are used at their own size.
        if (view.width != planeWidth) plan.workingResolution = Resolution::BayerFull;
    } else if (!lowest || view.outputFormat != Format::Rgb16 || view.width != 2 * planeWidth) {
        // For planes 1920 wide, a half-size view of the 3840-wide picture needs all 1920 columns,
        // so one halving becomes none and the working resolution is `Full`. A quarter-size view
        // keeps one halving. A lowpass view as wide as the scaled plane keeps all three.
        if (!lowest || view.width != planeWidth) --scale.halvings;
        plan.workingResolution = scale.halvings == 0 ? Resolution::Full
                                 : sample.rawPayload ? Resolution::BayerQuarter
                                                     : Resolution::Half;
    }
}

/// The one gate between a sample's size and the decoder's. Rows count in blocks of eight, as the
/// encoder pads them.
bool Fits(const SampleHeader& header, const SamplePlan& plan) {
    const Resolution working = plan.workingResolution;
    const bool bayer = header.encodedFormat == EncodedFormat::Bayer;
    // In these modes the output has twice the columns of the scaled planes: 1920 become 3840, or
    // at lowpass size 240 become 480.
    const bool wider = working == Resolution::BayerFull || working == Resolution::BayerMosaic ||
                       (bayer && working == Resolution::Lowpass);
    // Half-width Bayer doubles only the rows, as its view is already as wide as the planes. A raw
    // payload halved for stereo has 540 of 1080 rows and is counted as 1080 again.
    const bool higher =
        wider || plan.halvedForStereo || (bayer && working == Resolution::BayerHalfWidth);
    const int width = plan.scale.WidthOf(header.width) * (wider ? 2 : 1);
    const int height = plan.scale.HeightOf(header.displayHeight) * (higher ? 2 : 1);
    // Rounding up to blocks lets 1084 rows pass for a view of 1081, as both take 136 blocks. The
    // width has no such allowance.
    return width <= plan.view.width && (height + 7) / 8 <= (plan.view.height + 7) / 8;
}

}  // namespace

void EnableProcessingStages(ColorParameters& parameters) {
    using namespace ProcessingFlags;
    uint32_t& flags = parameters.processingFlags;
    uint32_t stages = kPictureStages | kMatrix;
    if (const uint32_t allowed = parameters.defaultColorSpace; allowed != 0) {
        // A nonzero `defaultColorSpace` acts as a mask here: it limits the flags, and stands in
        // for them when none are set.
        flags = (flags != 0 ? flags : allowed) & allowed;
        // Without `kExplicit` in the mask the picture stages survive regardless, and the matrix
        // stage only if the mask contains it.
        stages &= allowed & kExplicit ? allowed : allowed | kPictureStages;
    }
    // Explicit flags are left as they are after masking; otherwise the remaining stages are
    // switched on.
    if ((flags & kExplicit) == 0) flags |= stages;
}

int FramesAskedFor(const ColorParameters& parameters) {
    const uint32_t word = parameters.channelWordOverride;
    // Looks only at the caller's word, since the metadata cannot make a caller receive two frames.
    // Mixed eyes end up in a single frame.
    return (word & kBothEyes) == kBothEyes && !MixesEyes(MixModeOf(word)) ? 2 : 1;
}

CodecStatus PlanSample(const OutputDescription& output, const SampleFacts& sample,
                       const ActiveMetadata& metadata, bool plain, SamplePlan& plan) {
    const EncodedFormat encoded = sample.header.encodedFormat;
    plan = {.view = output};
    // The stereo plan comes first because the choice of an intermediate frame and the reduction
    // both read it.
    if (!plain) plan.stereo = PlanStereo(output, sample.sampleChannels, metadata);

    plan.intermediateActive = NeedsIntermediateFrame(output, sample, plan.stereo, metadata, plain);
    if (plan.intermediateActive) {
        // Alpha is kept only if the sample has it and the requested format can carry it.
        const bool alpha = encoded == EncodedFormat::Rgba4444 && CarriesAlpha(output.outputFormat);
        plan.view.outputFormat = alpha ? Format::Rgba13 : Format::Rgb13;
    }
    ReduceForSideBySide(output, sample, plan);

    // Reads the plan's resolution, not the caller's, because the side-by-side reduction may have
    // changed it.
    const std::optional<PictureScale> scale = ScaleOf(plan.view.resolution);
    if (!scale) return CodecStatus::Resolution;
    plan.scale = *scale;
    plan.workingResolution = plan.view.resolution;
    if (encoded == EncodedFormat::Bayer) {
        if (!IsValid(MosaicPhase{metadata.parameters.bayerFormat}))
            return CodecStatus::InvalidFormat;
        PlanBayerPlanes(sample, plan);
    }
    // Halving a width of 1 leaves 0, which is turned away here. On failure the plan stays partly
    // filled and must not be used.
    return plan.view.width > 0 && Fits(sample.header, plan) ? CodecStatus::Ok
                                                            : CodecStatus::FrameSize;
}

size_t OutputBytes(const OutputDescription& output, int height, ptrdiff_t pitch) {
    const Format format = BaseFormat(output.outputFormat);
    // The pitch may be negative, so its magnitude counts.
    if (!HasSeveralPlanes(format)) return static_cast<size_t>(std::abs(pitch)) * height;
    // Formats with several planes are taken as tightly packed, so the pitch plays no part. The
    // `size_t` factor comes first to keep the product out of `int`.
    return RowBytes(format, output.width) * height + size_t{1} * output.width * height / 2;
}

CodecStatus CheckOutput(const OutputDescription& output, EncodedFormat encoded, int height,
                        size_t size, ptrdiff_t pitch) {
    const Format format = BaseFormat(output.outputFormat);
    const bool mosaic = encoded == EncodedFormat::Bayer && IsMosaicOutput(format);
    if (!mosaic && !CanPack(format)) return CodecStatus::InvalidFormat;
    // `Av28` is the one format with several planes that may have an odd height, though its width
    // must still be even.
    const bool inRowPairs = mosaic || (HasSeveralPlanes(format) && format != Format::Av28);
    if (inRowPairs && output.height % 2 != 0) return CodecStatus::InvalidFormat;
    const bool inPixelPairs =
        mosaic || HasSeveralPlanes(format) || format == Format::YuvRowPlanar16;
    if (inPixelPairs && output.width % 2 != 0) return CodecStatus::InvalidFormat;

    const size_t rowBytes =
        mosaic ? sizeof(uint16_t) * output.width : RowBytes(format, output.width);
    const size_t step = std::abs(pitch);
    if (HasSeveralPlanes(format)) {
        return size >= OutputBytes(output, height, pitch) ? CodecStatus::Ok
                                                          : CodecStatus::FrameSize;
    }
    // The last row needs only its own bytes: rows of 100 with a step of 128 and a height of 3 need
    // 356 bytes, and (356 - 100) / 128 is 2. Dividing avoids an overflowing product. The order
    // matters, as the earlier tests keep the subtraction from wrapping and a zero step from
    // dividing nonempty rows. A height of 0 wraps to a huge count and fails.
    const bool fits =
        step >= rowBytes && size >= rowBytes && (size - rowBytes) / step >= height - size_t{1};
    return fits ? CodecStatus::Ok : CodecStatus::FrameSize;
}

ColorSpaceFlags ColorSpaceOf(const SampleHeader& header, ColorSpaceFlags decoders,
                             const ActiveMetadata& metadata) {
    using enum ColorSpaceFlags;
    if (metadata.metadataColorSpaceFlags != None) return metadata.metadataColorSpaceFlags;
    ColorSpaceFlags flags = decoders;
    if (!HasAny(flags, Bt601 | Bt709 | StudioRgb)) {
        const int sites = header.encodedFormat == EncodedFormat::Bayer ? 2 : 1;
        // The thresholds apply to the shown picture, so Bayer planes are doubled first: 400
        // columns count as 800 and select `Bt709`.
        flags |= header.height * sites > 576 || header.width * sites > 720 ? Bt709 : Bt601;
    }
    if (header.colorSpace == None) return flags;
    const ColorSpaceFlags stored =
        header.encodedFormat == EncodedFormat::Yuv422 ? Bt601 | Bt709 : StudioRgb;
    // The sample's header decides only the bits in `stored`. For `Yuv422`, `StudioRgb | Bt601`
    // with a header of `Bt709` becomes `StudioRgb | Bt709`.
    return (flags & ~stored) | (header.colorSpace & stored);
}

AspectRatio AspectOf(const OutputDescription& output, const SampleHeader& header,
                     const ActiveMetadata& metadata) {
    const PictureScale scale = ScaleOf(output.resolution).value_or(PictureScale{});
    // Undoes the scaling so that the ratio is judged at full size: 960 by 540 at half resolution
    // counts as 1920 by 1080, and half width doubles only the columns.
    return GetPictureAspect(output.width << (scale.halfWidth ? 1 : scale.halvings),
                            output.height << scale.halvings, header.aspect, metadata.pixelRatio);
}

}  // namespace ZARN::Codec
