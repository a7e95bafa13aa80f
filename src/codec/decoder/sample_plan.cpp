#include "codec/decoder/sample_plan.h"

#include <cstdlib>
#include <optional>

#include "codec/colour/framing/eye_framing.h"
#include "codec/decoder/output/bayer_output.h"
#include "codec/decoder/output/row_finishers.h"
#include "codec/format/sample_queries.h"

namespace ZARN::Codec {
namespace {

using Format = CodecPixelFormat;

// The channel word's low byte.
constexpr uint32_t kFirstEye = 1;
constexpr uint32_t kSecondEye = 2;
constexpr uint32_t kBothEyes = kFirstEye | kSecondEye;
// Its high half.
constexpr uint32_t kSwapFlag = 1 << 16;
constexpr uint32_t kCrosstalkFlag = 4 << 16;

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
    const bool squeezes = SharesRows(mode) || mode == ChannelMixMode::SideBySide;
    return !IsBayerFormat(output.format) &&
           !(squeezes && output.resolution == DecodedResolution::Lowpass);
}

StereoPlan PlanStereo(const OutputDescription& output, int sampleViews,
                      const ActiveMetadata& metadata) {
    const ColorParameters& parameters = metadata.parameters;
    const bool callers = parameters.channelWordOverride != 0;
    const uint32_t word = callers ? parameters.channelWordOverride : parameters.channelWord;
    const uint32_t eyes = word & 0xFF;
    const uint32_t mixing = eyes == kBothEyes ? word : 0;
    const ChannelMixMode mode{mixing >> 8 & 0xFF};

    StereoPlan plan{.selectedEye = eyes == kSecondEye ? 1 : 0};
    if ((eyes & kBothEyes) == kBothEyes && (MixesEyes(mode) ? CanMix(mode, output) : callers)) {
        plan.eyeCount = 2;
        plan.mixMode = mode;
        plan.swapsMix = (mixing & kSwapFlag) != 0;
        plan.cancelsCrosstalk = (mixing & kCrosstalkFlag) != 0 &&
                                (metadata.crosstalkLeft != 0 || metadata.crosstalkRight != 0);
    }
    if ((eyes & kBothEyes) == 0) return plan;

    const int first = plan.selectedEye ^ (parameters.frameFlags & FrameFlags::kSwapEyes ? 1 : 0);
    if (sampleViews > 1) {
        plan.viewCount = plan.eyeCount;
        plan.views = {first, 1 - first};
    } else if (IsPacked(metadata.pf3d)) {
        plan.packing = metadata.pf3d;
        plan.firstHalf = first;
    }
    return plan;
}

/// An 8-bit picture side by side loses nothing if each eye's finest columns are never decoded.
bool DecodesHalfWidth(const OutputDescription& output, const SampleFacts& sample,
                      const StereoPlan& stereo) {
    return IsSideBySide(stereo.mixMode) && output.resolution == DecodedResolution::Full &&
           !IsDeepFormat(output.format) && !IsPacked(stereo.packing) && !sample.uncompressed;
}

/// Bayer planes are half the size of their picture, so they need one halving less.
void RouteBayerPlanes(const SampleHeader& header, SamplePlan& plan) {
    PictureScale& scale = plan.scale;
    const int width = plan.view.width;
    if (IsBayerFormat(plan.view.format)) {
        plan.route = PlaneRoute::Mosaic;
    } else if (scale.halfWidth) {
        plan.route = PlaneRoute::DemosaicHalfWidth;
        scale = {};
    } else if (scale.halvings == 0) {
        plan.route = width == header.width ? PlaneRoute::BayerCells : PlaneRoute::Demosaic;
    } else {
        plan.route = PlaneRoute::BayerCells;
        const bool wantsLowpassBand = scale.halvings == 3 && width == scale.WidthOf(header.width);
        if (!wantsLowpassBand) --scale.halvings;
    }
}

/// The one gate between a sample's size and the decoder's. Rows count in blocks of eight, as the
/// encoder pads them.
bool Fits(const SampleHeader& header, const SamplePlan& plan) {
    const bool doubled = plan.route == PlaneRoute::Demosaic || plan.route == PlaneRoute::Mosaic;
    const int width = plan.scale.WidthOf(header.width) * (doubled ? 2 : 1);
    const int rowsPerCell = doubled || plan.route == PlaneRoute::DemosaicHalfWidth ? 2 : 1;
    const int height = plan.scale.HeightOf(header.displayHeight) * rowsPerCell;
    return width <= plan.view.width && (height + 7) / 8 <= (plan.view.height + 7) / 8;
}

}  // namespace

void EnableProcessingStages(ColorParameters& parameters) {
    using namespace ProcessingFlags;
    uint32_t& flags = parameters.processingFlags;
    uint32_t stages = kPictureStages | kMatrix;
    if (const uint32_t allowed = parameters.defaultColorSpace; allowed != 0) {
        flags = (flags != 0 ? flags : allowed) & allowed;
        stages &= allowed & kExplicit ? allowed : allowed | kPictureStages;
    }
    if ((flags & kExplicit) == 0) flags |= stages;
}

CodecStatus PlanSample(const OutputDescription& output, const SampleFacts& sample,
                       const ActiveMetadata& metadata, bool plain, SamplePlan& plan) {
    const EncodedFormat encoded = sample.header.encodedFormat;
    const ColorParameters& parameters = metadata.parameters;
    plan = {.view = output};
    if (!plain) plan.stereo = PlanStereo(output, sample.viewCount, metadata);
    const StereoPlan& stereo = plan.stereo;

    plan.composed =
        !IsBayerFormat(output.format) &&
        (MixesEyes(stereo.mixMode) || stereo.cancelsCrosstalk || IsPacked(stereo.packing) ||
         parameters.geoMeshActive || (!plain && NeedsComposition(parameters)));
    if (plan.composed) {
        const bool alpha = encoded == EncodedFormat::Rgba4444 && CarriesAlpha(output.format);
        plan.view.format = alpha ? Format::Rgba13 : Format::Rgb13;
    }
    if (DecodesHalfWidth(output, sample, stereo)) {
        plan.view.resolution = DecodedResolution::HalfWidth;
        plan.view.width /= 2;
    }

    const std::optional<PictureScale> scale = ScaleOf(plan.view.resolution);
    if (!scale) return CodecStatus::Resolution;
    plan.scale = *scale;
    if (encoded == EncodedFormat::Bayer) {
        if (!IsValid(MosaicPhase{parameters.bayerFormat})) return CodecStatus::InvalidFormat;
        RouteBayerPlanes(sample.header, plan);
    }
    return plan.view.width > 0 && Fits(sample.header, plan) ? CodecStatus::Ok
                                                            : CodecStatus::FrameSize;
}

CodecStatus CheckOutput(const OutputDescription& output, EncodedFormat encoded, int height,
                        size_t size, ptrdiff_t pitch) {
    const Format format = BaseFormat(output.format);
    const bool mosaic = encoded == EncodedFormat::Bayer && IsMosaicOutput(format);
    if (!mosaic && !CanPack(format)) return CodecStatus::InvalidFormat;
    const bool inRowPairs = mosaic || (HasSeveralPlanes(format) && format != Format::Av28);
    if (inRowPairs && output.height % 2 != 0) return CodecStatus::InvalidFormat;
    const bool inPixelPairs =
        mosaic || HasSeveralPlanes(format) || format == Format::YuvRowPlanar16;
    if (inPixelPairs && output.width % 2 != 0) return CodecStatus::InvalidFormat;

    const size_t rowBytes =
        mosaic ? sizeof(uint16_t) * output.width : RowBytes(format, output.width);
    const size_t step = std::abs(pitch);
    if (HasSeveralPlanes(format)) {
        const size_t needed = rowBytes * height + size_t{1} * output.width * height / 2;
        return size >= needed ? CodecStatus::Ok : CodecStatus::FrameSize;
    }
    const bool fits =
        step >= rowBytes && size >= rowBytes && (size - rowBytes) / step >= height - size_t{1};
    return fits ? CodecStatus::Ok : CodecStatus::FrameSize;
}

ColorSpaceFlags ColorSpaceOf(const SampleHeader& header, ColorSpaceFlags decoders,
                             const ActiveMetadata& metadata) {
    using enum ColorSpaceFlags;
    if (metadata.metadataColorSpaceFlags != None) {
        return metadata.metadataColorSpaceFlags | (decoders & InterpolateChroma);
    }
    ColorSpaceFlags flags = decoders;
    if (!HasAny(flags, Bt601 | Bt709 | StudioRgb)) {
        const int sites = header.encodedFormat == EncodedFormat::Bayer ? 2 : 1;
        flags |= header.height * sites > 576 || header.width * sites > 720 ? Bt709 : Bt601;
    }
    if (header.colorSpace == None) return flags;
    const ColorSpaceFlags stored =
        header.encodedFormat == EncodedFormat::Yuv422 ? Bt601 | Bt709 : StudioRgb;
    return (flags & ~stored) | (header.colorSpace & stored);
}

AspectRatio AspectOf(const OutputDescription& output, const SampleHeader& header,
                     const ActiveMetadata& metadata) {
    const PictureScale scale = ScaleOf(output.resolution).value_or(PictureScale{});
    return GetPictureAspect(output.width << (scale.halfWidth ? 1 : scale.halvings),
                            output.height << scale.halvings, header.aspect, metadata.pixelRatio);
}

}  // namespace ZARN::Codec
