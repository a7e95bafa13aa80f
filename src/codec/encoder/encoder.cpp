/*
 * Turns pictures into samples of a stream, either stored as packed rows or compressed as wavelets.
 * `EncodeSample` gathers its decisions in a `SamplePlan` and then handles the views in turn: a
 * stored view is packed row by row, while a compressed one gets its quantisers, its first wavelet
 * level and, once its group is full, the deeper levels. What later frames need is kept in `state`,
 * which is put back to its value from the start of the frame before each view. The wavelets in
 * `pyramids` outlive a call, because a group of two is finished from the first levels of both its
 * frames.
 */
#include "codec/encoder/encoder.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "codec/encoder/debug_preview.h"
#include "codec/encoder/input/uncompressed_payload.h"
#include "codec/format/section_writers.h"
#include "codec/pixel/samples.h"
#include "codec/wavelet/forward_transform.h"

namespace ZARN::Codec {
namespace {

/// Three levels halve a picture three times, and the filter needs three pairs at the last.
constexpr int kSizeMultiple = 8;
constexpr int kSmallestSize = 24;
// In bytes. It applies to any frame that came with two views, even when they are packed into one
// picture.
constexpr size_t kViewAlignment = 16;

// The height that is really coded: 1080 stays as it is, and 1082 becomes 1088. The header also
// records the unpadded height.
int PaddedHeight(int height) {
    return static_cast<int>(RoundUp(height, kSizeMultiple));
}

ColorSpaceFlags InitialColorSpace(const EncoderParameters& parameters) {
    if (parameters.colorSpace != ColorSpaceFlags::None) return parameters.colorSpace;
    // Both limits must hold, so 720x576 gives BT.601, but 720x608 and 1280x576 give BT.709.
    const bool isSmall = parameters.width <= 720 && parameters.height <= 576;
    return isSmall ? ColorSpaceFlags::Bt601 : ColorSpaceFlags::Bt709;
}

/// For the compressed samples of a stream that has uncompressed ones.
QualityWord CompanionQuality(QualityWord quality) {
    // Replaces the low 13 bits with 6 and keeps the rest, so 0x1E005 becomes 0x1E006.
    return {(quality.bits & 0xFFFFE000) | 6};
}

void SetEncoderPrescale(std::span<ChannelTransform> channels, int precision) {
    for (ChannelTransform& transform : channels) {
        SetDefaultPrescale(transform, transform.transformType, precision);
    }
}

/// Two views in one picture become one view, with a note for the decoder.
void PackViews(ViewSettings& views, InputPicture& picture, MetadataBlock& tuples) {
    // With a count of 1, `EncodeSample` makes a single pass over the whole picture and no second
    // pyramid is needed.
    views.channelCount = 1;
    picture.interleaved = views.channelMix == ViewPacking::Interleaved;
    // Interleaved input is recorded as stacked. Only `picture.interleaved`, which travels with the
    // picture to the row reader, still tells how the input was laid out.
    const ViewPacking stored = picture.interleaved ? ViewPacking::Stacked : views.channelMix;
    AddMetadataTuple(tuples, TupleCode("PF3D"), TupleType::Flags, static_cast<uint32_t>(stored));
    AddMetadataTuple(tuples, TupleCode("VCHN"), TupleType::Flags, 1);
}

// The callback sees the finished views and the room behind them, writes straight into that room,
// and returns a size by which the writer then advances. An empty function or a mode outside 1 to 3
// leaves the sample as it is.
void AppendThumbnail(BitstreamWriter& writer, const SampleOptions& options) {
    if (options.thumbnailMode < 1 || options.thumbnailMode > 3 || !options.createThumbnail) return;
    BitstreamReserve(writer, options.createThumbnail(writer.Written(), writer.Unwritten(),
                                                     options.thumbnailMode));
}

}  // namespace

// The half-width chroma of 4:2:2 doubles the demands on the width: it must be a multiple of 16 and
// at least 48, against 8 and 24 for other formats. A height of 17 passes because it is padded to
// 24, while 16 fails. The greatest height is 32760, since anything above it is padded to 32768.
bool IsEncodableSize(EncodedFormat format, int width, int height) {
    if (width <= 0 || height <= 0 || width > INT16_MAX || height > INT16_MAX) return false;
    const int subsampling = format == EncodedFormat::Yuv422 ? 2 : 1;
    return width % (subsampling * kSizeMultiple) == 0 && width >= subsampling * kSmallestSize &&
           PaddedHeight(height) >= kSmallestSize && PaddedHeight(height) <= INT16_MAX;
}

// The initialisers run in the order in which the class declares its members, and `nonYuv` and
// `inputConversion` read `encodedFormat`, so that must stay declared before them. A missing input
// conversion does not throw here; each call of `EncodeSample` reports it instead.
Encoder::Encoder(const EncoderParameters& parameters, BufferAllocator* allocator,
                 EncoderEnvironment environment)
    : parameters(parameters),
      encodedFormat(
          SelectEncodedFormat(parameters.pixelFormat, parameters.quality, parameters.channelCount)),
      nonYuv(encodedFormat != EncodedFormat::Yuv422),
      paddedHeight(PaddedHeight(parameters.height)),
      inputConversion(FindInputConversion(parameters.pixelFormat, encodedFormat)),
      allocator(allocator),
      environment(std::move(environment)) {
    // Comes before the allocations below, so no wavelets are made for a size that they cannot
    // hold.
    if (!IsEncodableSize(encodedFormat, parameters.width, parameters.height)) {
        throw std::invalid_argument("the frame size cannot be encoded");
    }
    colorSettings.input.colorSpace = InitialColorSpace(parameters);
    colorSettings.input.progressive = parameters.progressive;
    SetQuantiserDefaults(state.quantiser);
    if (parameters.quality.Has(QualityWord::kQualityBits)) {
        // Size, format and precision keep their defaults here, and the 0 below says that no sample
        // has been written yet.
        const QuantisedFrames noFrameYet = {.hasEqualChannels = nonYuv,
                                            .groupLength = parameters.framesPerGroup,
                                            .progressive = parameters.progressive};
        SelectQuantisation(state.quantiser, parameters.quality, noFrameYet, 0);
    }
    pyramids[0] = AllocatePyramids();
    encodingBuffer =
        AllocateEncodingBuffer(allocator, parameters.width, ChannelCountOf(encodedFormat));
}

// The new bits are merged into the old quality word before the quantiser is reset, because the
// merge reads that quantiser. The equal-channels flag comes from `nonYuv`, as `inputConversion`
// may be empty when this is called.
void Encoder::SetEncoderQuality(QualityWord quality) {
    const QualityWord merged = state.quantiser.qualityWord.WithQualityOf(quality);
    SetQuantiserDefaults(state.quantiser);
    SelectQuantisation(state.quantiser, merged, DescribeFrames(nonYuv),
                       LastViewBytes(viewsInGroup));
}

CodecStatus Encoder::EncodeSample(InputFrame frame, BitstreamWriter& writer,
                                  const SampleOptions& options) {
    const InputPicture picture = {frame.pixels, frame.pitch, parameters.width, parameters.height,
                                  parameters.pixelFormat};
    // Nothing in `state` has changed yet, so a rejected frame leaves no trace in the stream. The
    // code below relies on this test whenever it dereferences `inputConversion`.
    if (!inputConversion || !picture.HasRoomForRows()) return ReportInvalidFormat();
    SamplePlan plan = {
        .picture = picture, .quality = frame.quality, .metadata = std::move(frame.metadata)};
    ChooseCompression(plan);
    ApplyMetadata(plan);

    // Set before the copy is taken, so that every view sees the precision of this frame.
    state.precision = inputConversion->precision;
    const EncoderState before = state;
    for (int view = 0; view < plan.views.channelCount; ++view) {
        // Without this, the first view of a pair would advance `groupFrameIndex` from 0 to 1, and
        // the second would be taken for the next frame of the group. After the loop, the state
        // left by the last view is the one that stays.
        state = before;
        InputPicture source = plan.picture;
        // The second view starts the full height plus the gap below the first: with 1080 rows and
        // a gap of 8, at row 1088. The sum is made in 64 bits.
        source.pixels += view * source.Distance(int64_t{source.height} + plan.views.channelGap);
        // Stays false for a stored view, so rate control keeps the size of the last sample that
        // set it.
        bool sampleEndsGroup = false;
        if (plan.isUncompressed) {
            StoreView(plan, view, source, writer);
        } else {
            sampleEndsGroup = CompressView(plan, view, source, writer, options);
        }
        BitstreamFlushAndPad(writer, plan.isStereo ? kViewAlignment : kWordSize);
        if (sampleEndsGroup) {
            // Counts everything written so far, padding included. For the last view of a pair that
            // is the size of both, which is why `LastViewBytes` divides by the number of views. A
            // thumbnail comes later and is not counted.
            state.lastSampleBits = 8 * static_cast<int64_t>(BitstreamByteCount(writer));
        }
    }
    // The writer holds on to its error, so one test after all the views is enough.
    if (writer.Error() != BitstreamError::None) return CodecStatus::Bitstream;
    AppendThumbnail(writer, options);
    return CodecStatus::Ok;
}

// One set of wavelets for one view. `TransformFrame` fills slot 0 or 1 according to the frame's
// place in its group, so a group needs the deeper `FieldPair` layout.
Encoder::Pyramids Encoder::AllocatePyramids() const {
    const bool isGroup = parameters.framesPerGroup > 1;
    const int transformDepth = isGroup ? 3 : 2;
    Pyramids channels;
    for (int channel = 0; channel < ChannelCountOf(encodedFormat); ++channel) {
        channels.push_back(AllocateChannelWavelets(
            allocator, isGroup ? TransformType::FieldPair : TransformType::Spatial,
            ChannelWidth(encodedFormat, parameters.width, channel), paddedHeight, transformDepth));
    }
    return channels;
}

// Describes the coded picture, hence the padded height. Until a frame has been converted, the
// precision is the default one.
QuantisedFrames Encoder::DescribeFrames(bool hasEqualChannels) const {
    return {.width = parameters.width,
            .height = paddedHeight,
            .format = encodedFormat,
            .hasEqualChannels = hasEqualChannels,
            .precision = state.precision,
            .groupLength = parameters.framesPerGroup,
            .progressive = parameters.progressive};
}

CodecStatus Encoder::ReportInvalidFormat() {
    // The exchange sets the flag on the first failure, so the message appears at most once for
    // each encoder, while the status is returned every time.
    if (!std::exchange(invalidFormatReported, true) && parameters.logFile) {
        std::fputs("CODEC_ERROR_INVALID_FORMAT: the encoder cannot read its input\n",
                   parameters.logFile);
    }
    return CodecStatus::InvalidFormat;
}

void Encoder::ChooseCompression(SamplePlan& plan) {
    const int rate = plan.quality.UncompressedRate();
    if (rate == 0) return;
    // The draw comes last and is made only if storing is possible at all: the frame must be a
    // group by itself and have a payload layout. It also reads the first four bytes of the
    // picture.
    plan.isUncompressed =
        parameters.framesPerGroup == 1 &&
        PayloadRowSize(parameters.pixelFormat, encodedFormat, parameters.width) != 0 &&
        uncompressedChoice.Draw(rate, LoadWord<uint32_t>(plan.picture.pixels, 0), plan.metadata);
    // A rate was asked for but this frame is compressed, so its quality word is replaced. With a
    // rate of 0 the word is left alone.
    if (!plan.isUncompressed) plan.quality = CompanionQuality(plan.quality);
}

// Must run before any view is encoded, as it settles how many there are and makes room for them.
// The tuples that `PackViews` adds go into the plan's own metadata and do not reach the next
// frame.
void Encoder::ApplyMetadata(SamplePlan& plan) {
    ViewSettings& views = plan.views = ReadViewSettings(plan.metadata);
    MergeColorDatabase(colorSettings, plan.metadata.globalMetadata);
    MergeColorDatabase(colorSettings, plan.metadata.frameMetadata);
    if (!views.channelSettingsGiven && !colorSettings.ignoreColorDatabase) {
        colorDatabase.ReloadColorDatabase(colorSettings, environment);
    }

    // Noted before `PackViews` lowers the count to 1, because the padding of the sample depends on
    // what the caller gave.
    plan.isStereo = views.channelCount > 1;
    if (plan.isStereo) views.currentChannel = 0;
    if (plan.isStereo && views.bothChannels) {
        PackViews(views, plan.picture, plan.metadata.globalMetadata);
    }
    // A view that joins in the middle of a group has no first frame.
    if (state.groupFrameIndex > 0) views.channelCount = std::min(views.channelCount, viewsInGroup);
    // Made once and then kept. A packed pair counts as one view by now and does not get here.
    if (views.channelCount > 1 && pyramids[1].empty()) pyramids[1] = AllocatePyramids();
    viewsInGroup = views.channelCount;
}

SampleView Encoder::DescribeView(const SamplePlan& plan, int view) const {
    // A pair is numbered 0 and 1, since `currentChannel` was set to 0 for it. A single view can
    // still be eye 1 if its metadata says so. The index is left out only for eye 0 without channel
    // settings.
    const int eye = plan.views.currentChannel + view;
    return {.header = {.width = parameters.width,
                       .height = paddedHeight,
                       .displayHeight = parameters.height,
                       .presentationWidth = colorSettings.presentationWidth,
                       .presentationHeight = colorSettings.presentationHeight,
                       .progressive = parameters.progressive,
                       .inputFormat = parameters.pixelFormat,
                       .encodedFormat = encodedFormat,
                       .colorSpace = colorSettings.input.colorSpace,
                       .precision = state.precision,
                       .quality = plan.quality.With(inputConversion->recordedQuality),
                       .frameNumber = state.samplesWritten},
            .channels = pyramids[view],
            .metadata = plan.metadata,
            .viewCount = plan.views.channelCount,
            .viewIndex =
                plan.views.channelSettingsGiven || eye != 0 ? std::optional(eye) : std::nullopt};
}

RowSource Encoder::RowsOf(const InputPicture& picture, int curveBits) {
    return {.conversion = *inputConversion,
            .picture = picture,
            .settings = colorSettings.input,
            .bayerCurve = bayerEncodeTable.For(picture, colorSettings.input, curveBits),
            .scratch = encodingBuffer.conversionScratch};
}

void Encoder::StoreView(const SamplePlan& plan, int view, const InputPicture& picture,
                        BitstreamWriter& writer) {
    const size_t rowSize = PayloadRowSize(picture.format, encodedFormat, picture.width);
    // Packs the rows directly into the room that the writer provides. It refers to locals of this
    // call, so it must not be kept after `StoreView` returns.
    std::function<void(std::span<uint8_t>)> fill = [&](std::span<uint8_t> payload) {
        const RowSource rows = RowsOf(picture, 16);
        for (int row = 0; row < picture.height; ++row) {
            PackPayloadRow(rows.JobFor(row), payload.subspan(row * rowSize, rowSize));
        }
    };
    // The sample still declares the full payload size, but nothing is packed into it.
    if (plan.quality.Has(QualityWord::kPayloadElsewhere)) fill = nullptr;
    // Raised before `DescribeView` reads it, so the first stored sample has number 1.
    ++state.samplesWritten;
    ++state.framesEncoded;
    WriteUncompressedSample(writer, DescribeView(plan, view), rowSize * picture.height, fill);
}

bool Encoder::CompressView(const SamplePlan& plan, int view, const InputPicture& picture,
                           BitstreamWriter& writer, const SampleOptions& options) {
    Pyramids& channels = pyramids[view];
    // Quantisers come first, since the transform uses their rounding mode and prescale. Both steps
    // read `groupFrameIndex` before it is raised below.
    ChooseQuantisers(plan, channels, options);
    TransformFrame(picture, channels);

    // With single frames the index goes from 0 to 1 and this branch is never taken. In groups of
    // two it is taken for the first frame, and the second raises the index to 2 and completes the
    // group.
    if (++state.groupFrameIndex < parameters.framesPerGroup) {
        const SampleHeader header = DescribeView(plan, view).header;
        // This count stays at 0 until the first group is complete, so only the first frame of a
        // stream gets a sequence header.
        if (state.framesEncoded == 0) {
            WriteSequenceHeader(writer, header);
            return true;
        }
        WriteFrameHeader(writer, header, state.groupFrameIndex);
        ++state.samplesWritten;
        return false;
    }

    // Has to run before the transform below overwrites the sums of the previous group, and before
    // `framesEncoded` is raised, since 0 there means that no such group exists.
    if (parameters.framesPerGroup > 1 && view == 0) RenderPreview(channels, options.debugPreview);
    TransformAllChannels(channels,
                         {state.quantiser.roundingMode, encodingBuffer.levelScratch[0], allocator});
    ++state.samplesWritten;
    state.framesEncoded += parameters.framesPerGroup;
    state.groupFrameIndex = 0;
    WriteEncodedSample(writer, DescribeView(plan, view), state.quantiser.bandCodingOverrides);
    return true;
}

void Encoder::ChooseQuantisers(const SamplePlan& plan, Pyramids& channels,
                               const SampleOptions& options) {
    const QuantisedFrames frames = DescribeFrames(inputConversion->hasEqualChannels);
    // The size of the last sample is shared among the views: 8,000,000 bits are 1,000,000 bytes,
    // or 500,000 for each of two.
    ApplyEncoderSettings(state.quantiser, plan.quality.With(inputConversion->quantiserQuality),
                         frames, LastViewBytes(plan.views.channelCount), options.customQuantisers);
    // Prescale and rate control are settled by the first frame of a group and hold for the second,
    // as both end up in the same wavelets.
    if (state.groupFrameIndex > 0) return;
    SetEncoderPrescale(channels, frames.precision);
    for (int channel = 0; channel < std::ssize(channels); ++channel) {
        UpdateRateControl(state.quantiser, channels[channel], channel, frames, plan.quality,
                          state.lastSampleBits, options.frameRate);
    }
}

void Encoder::TransformFrame(const InputPicture& picture, Pyramids& channels) {
    std::vector<WaveletImage*> targets;
    for (ChannelTransform& transform : channels) {
        // Borrowed pointers; the wavelets stay owned by their channel.
        targets.push_back(transform.wavelets[state.groupFrameIndex].get());
    }
    TransformFirstLevel(RowsOf(picture, state.precision), targets, encodingBuffer,
                        state.quantiser.roundingMode);
}

void Encoder::RenderPreview(const Pyramids& channels, std::span<uint8_t> target) const {
    constexpr int kShiftToEightBits = 5;
    if (state.framesEncoded == 0) {
        std::ranges::fill(target, 0);
        return;
    }
    const auto sum = [&](int channel) -> const WaveletImage& {
        return *channels[channel].wavelets[ChannelTransform::kSumSlot];
    };
    // Uses the first three channels; a fourth is not shown.
    WriteDebugPreview({sum(0), sum(1), sum(2), kShiftToEightBits}, target);
}

}  // namespace ZARN::Codec
