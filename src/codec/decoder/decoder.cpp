/*
 * Decodes one coded or raw sample at a time and keeps what later samples build on. `DecodeSample`
 * hands the sample to a short-lived `SampleRun`, which updates the colours, plans the work, fills
 * a plane source for each planned view and has the frame written. Colours, pyramids and the held
 * plan outlive the run, so the second frame of a group can be written when a later sample asks for
 * it. A failure puts the colours back and drops what was held. `InitDecoder` must have succeeded
 * first, since without a workspace every sample fails.
 */
#include "codec/decoder/decoder.h"

#include <algorithm>
#include <bit>
#include <new>
#include <thread>
#include <utility>

#include "codec/decoder/frame_writer.h"
#include "codec/decoder/output/payload.h"
#include "codec/decoder/sample/sample_info.h"
#include "codec/decoder/workspace.h"

namespace ZARN::Codec {
namespace {

using Bytes = std::span<const uint8_t>;
using Format = CodecPixelFormat;
using Status = CodecStatus;

/// That of the largest Bayer sample.
constexpr int kMaxSize = 2 * INT16_MAX;

/// The hosts' two names for BGRA differ only in the order of their rows.
Format WrittenFormat(Format format) {
    if (format == Format::Bgra8TopDown) return WithTopDownBit(Format::Bgra8);
    return format == Format::Bgra8Host ? Format::Bgra8 : format;
}

void DescribeInput(ColorParameters& parameters, Format input) {
    if (input == Format::Rgb16 || input == Format::Rgba16) {
        parameters.inputKind = input == Format::Rgb16 ? InputKind::Rgb : InputKind::Rgba;
        parameters.inputSubKind = static_cast<uint32_t>(parameters.inputKind) + 1;
    } else if (IsBayerFormat(input)) {
        parameters.inputKind = InputKind::Bayer;
    }
}

uint32_t GetProcessorCount() {
    return std::max(std::thread::hardware_concurrency(), 1U);
}

/// Starts as many threads as the machine, the owner and the clip allow.
void SetDecoderThreadCount(DecoderState& decoder) {
    const ColorParameters& parameters = decoder.colors.parameters;
    const uint32_t affinity =
        decoder.affinityMask != 0 ? decoder.affinityMask : parameters.affinityMask;
    // Without a limit from the owner, the number of processors in the mask is the limit; an empty
    // mask gives 0, which the loop skips. With 16 processors, mask 0xF and no limit in the clip,
    // at most 4 threads start.
    const uint32_t ownLimit =
        decoder.threadLimit != 0 ? decoder.threadLimit : std::popcount(affinity);
    uint32_t threads = WorkerPool::kMaxThreads;
    for (const uint32_t limit : {GetProcessorCount(), ownLimit, parameters.threadLimit}) {
        if (limit != 0) threads = std::min(threads, limit);
    }
    decoder.workspace->workers.Start(static_cast<int>(threads), affinity);
}

/// The way of one sample through the decoder.
class SampleRun {
public:
    SampleRun(DecoderState& decoder, Bytes sample, std::span<uint8_t> output, ptrdiff_t pitch)
        : decoder(decoder),
          workspace(*decoder.workspace),
          colors(decoder.colors),
          sample(sample),
          output(output),
          pitch(pitch) {}

    Status Decode(const ColorParameters* callers) {
        if (HasAny(decoder.decodeFlags, DecodeFlags::RawInput)) return DecodeRawInput(callers);
        if (const Status status = ReadCodedView(sample, coded[0]); status != Status::Ok)
            return status;
        switch (coded[0].type) {
            case SampleType::IntraFrame: return DecodeIntraSample(callers);
            case SampleType::Group: return DecodeGroupSample(callers);
            case SampleType::Frame: return DecodeFrameSample();
            default: return Status::Ok;
        }
    }

private:
    bool Writes() const { return !output.empty(); }

    // The caller's set, or failing that the input format, is only a starting point for colours not
    // yet initialised; the sample's metadata is applied after it. The steps that follow depend on
    // the result, down to the thread limit and the mask that a clip may carry.
    void UpdateColors(Bytes metadataSample, const ColorParameters* callers) {
        if (!colors.initialised && callers) {
            colors.parameters = *callers;
        } else if (!colors.initialised) {
            DescribeInput(colors.parameters, header.inputFormat);
        }
        UpdateColorDatabase(colors, metadataSample, decoder.colorSpace);
        UpdateFrameZoom(colors.parameters, AspectOf(decoder.output, header, colors));
        if (!decoder.skipColorSetup) EnableProcessingStages(colors.parameters);
        SetDecoderThreadCount(decoder);
    }

    void UpdateSecondViewColors() {
        if (plan.stereo.viewCount < 2) return;
        DecoderColors& second = workspace.secondChannelColors;
        // A local copy, so that this call cannot change the decoder's own colour space.
        ColorSpaceFlags colorSpace = decoder.colorSpace;
        UpdateColorDatabaseFromParent(second, colors, sample, colorSpace);
        EnableProcessingStages(second.parameters);
        second.parameters.SPLT = colors.parameters.SPLT;
    }

    // Planning comes before the check because it settles the number of frames, and so the rows
    // that the output must have room for: 2 frames of 1080 rows need 2160.
    Status Plan() {
        const Status status = PlanSample(decoder.output, {header, sampleChannels, rawPayload},
                                         colors, decoder.skipColorSetup, plan);
        return status == Status::Ok ? CheckCallersOutput() : status;
    }

    Status CheckCallersOutput() const {
        if (!Writes()) return Status::Ok;
        return CheckOutput(decoder.output, header.encodedFormat,
                           decoder.output.height * plan.stereo.FrameCount(), output.size(), pitch);
    }

    Status DecodeRawInput(const ColorParameters* callers) {
        const OutputDescription& picture = decoder.output;
        workspace.held.reset();
        // The picture is as large as the output, whatever the resolution.
        header = {.width = picture.width,
                  .height = picture.height,
                  .displayHeight = picture.height,
                  .progressive = true,
                  .inputFormat = Format::Rgb16,
                  .encodedFormat = EncodedFormat::Rgb444};
        rawPayload = true;
        UpdateColors({}, callers);
        if (const Status status = Plan(); status != Status::Ok) return status;
        const auto source = RawInputSource(sample, picture.outputFormat, picture.width,
                                           picture.height, {plan.halvedForStereo ? 1 : 0});
        if (const Status status = TakePayload(0, source); status != Status::Ok) return status;
        return WriteFirstOf(1);
    }

    Status DecodeIntraSample(const ColorParameters* callers) {
        const Status status = DecodeViews(callers);
        return status == Status::Ok ? WriteFirstOf(1) : status;
    }

    Status DecodeGroupSample(const ColorParameters* callers) {
        const Status status = DecodeViews(callers);
        return status == Status::Ok ? WriteFirstOf(2) : status;
    }

    Status DecodeViews(const ColorParameters* callers) {
        // The pyramids are about to be overwritten, so an older plan must not lead a later sample
        // into them if this one fails.
        workspace.held.reset();
        // The order matters: the colour update reads the header, and the plan reads the header,
        // the view count and the updated colours.
        header = coded[0].header;
        rawPayload = coded[0].rawData.has_value();
        sampleChannels = FindSampleTag(sample, BitstreamTag::ViewCount).value_or(1);
        UpdateColors(sample, callers);
        Status status = Plan();
        for (int view = 0; view < plan.stereo.viewCount && status == Status::Ok; ++view) {
            status = DecodeView(view);
        }
        return status;
    }

    Status WriteFirstOf(int groupFrameCount) {
        // Only a frame that was written without error is held. An intra frame is held with a count
        // of 1 and a group with 2, from which `DecodeFrameSample` derives its frame number.
        if (const Status status = Write(); status != Status::Ok) return status;
        // A payload is the caller's memory, which a later sample cannot count on.
        if (!rawPayload) workspace.held = {header, sampleChannels, groupFrameCount, plan};
        // Both frames of a group are counted here; the sample that brings out the second adds
        // nothing.
        decoder.decodedFrames += groupFrameCount;
        return Status::Ok;
    }

    // An empty source ends the sample as a bitstream error. Planes of Bayer sites are unpacked for
    // the working resolution unless the plan wants the mosaic itself. Rows are repeated last,
    // where the plan halved the picture for stereo.
    Status TakePayload(int view, const std::optional<PlaneSource>& stored) {
        if (!stored) return Status::Bitstream;
        const bool wantsSites = plan.workingResolution == DecodedResolution::BayerMosaic;
        const bool converts = stored->origin == PlaneOrigin::Sites && !wantsSites;
        const PlaneSource source =
            converts ? UnpackRawBayerRows(*stored, plan.workingResolution) : *stored;
        sources[view] = plan.halvedForStereo ? RepeatRows(source) : source;
        return Status::Ok;
    }

    /// The second view has passed the gate only if it is shaped like the first.
    Status ReadSecondView() {
        const Status status = ReadCodedView(SeekSecondChannelSample(sample), coded[1]);
        if (status != Status::Ok) return status;
        // One plan, made from the first header, serves both views, so a second view of another
        // size, format or type cannot be decoded with it.
        const SampleHeader& second = coded[1].header;
        const bool alike = coded[1].type == coded[0].type &&
                           coded[1].rawData.has_value() == rawPayload &&
                           second.encodedFormat == header.encodedFormat &&
                           second.width == header.width && second.height == header.height;
        return alike ? Status::Ok : Status::FrameSize;
    }

    // `view` counts the planned views, while `number` is the view's place in the sample. If only
    // the second eye is planned, view 0 has number 1: it is read into `coded[1]` but fills
    // `sources[0]`, by way of `pyramids[0]` unless it is a stored payload, which needs no pyramid.
    Status DecodeView(int view) {
        const int number = plan.stereo.views[view];
        if (const Status status = number == 1 ? ReadSecondView() : Status::Ok; status != Status::Ok)
            return status;
        const CodedView& own = coded[number];
        if (own.rawData) {
            const MosaicPhase phase{colors.parameters.bayerFormat};
            return TakePayload(view, PayloadSource(own.header, *own.rawData, phase, plan.scale));
        }
        Pyramid& pyramid = workspace.pyramids[view];
        pyramid.Decode(own, plan.scale,
                       ChannelsNeeded(header.encodedFormat, plan.view.outputFormat),
                       plan.view.outputFormat, workspace.workers);
        sources[view] = pyramid.Frame(0);
        return Status::Ok;
    }

    /// The pyramids hold what the group's plan asked for, so its second frame follows that plan.
    Status DecodeFrameSample() {
        // With nothing held, as after a failed sample or a payload, the call succeeds and writes
        // nothing.
        if (!workspace.held) return Status::Ok;
        // A group gives frame 1. An intra frame gives frame 0, so the same picture is written
        // again with the colours now in force.
        const int frame = workspace.held->groupFrameCount - 1;
        header = workspace.held->header;
        sampleChannels = workspace.held->sampleChannels;
        plan = workspace.held->plan;
        UpdateColors(sample, nullptr);
        // The plan is not made again, yet the new metadata may have changed the Bayer phase, so
        // the phase is checked here.
        if (!IsValid(MosaicPhase{colors.parameters.bayerFormat}) &&
            header.encodedFormat == EncodedFormat::Bayer) {
            return Status::InvalidFormat;
        }
        if (const Status status = CheckCallersOutput(); status != Status::Ok) return status;
        for (int view = 0; view < plan.stereo.viewCount; ++view) {
            sources[view] = workspace.pyramids[view].Frame(frame);
        }
        return Write();
    }

    Status Write() {
        // Done even without an output, so that the second eye's colours keep up with the metadata.
        UpdateSecondViewColors();
        if (!Writes()) return Status::Ok;
        return ReconstructFrame({.plan = plan,
                                 .header = header,
                                 .views = sources,
                                 .twoViewSample = sampleChannels > 1,
                                 .rawPayload = rawPayload,
                                 .colorSpace = ColorSpaceOf(header, decoder.colorSpace, colors),
                                 .aspect = AspectOf(decoder.output, header, colors),
                                 .description = decoder.output,
                                 .outputBuffer = output,
                                 .outputPitch = pitch},
                                colors, workspace);
    }

    DecoderState& decoder;
    DecoderWorkspace& workspace;
    DecoderColors& colors;
    Bytes sample;
    std::span<uint8_t> output;
    ptrdiff_t pitch;

    std::array<CodedView, 2> coded;  ///< By the sample's own numbers.
    SampleHeader header;
    int sampleChannels = 1;
    bool rawPayload = false;
    SamplePlan plan;
    std::array<PlaneSource, 2> sources;
};

Status DecodeOrRollBack(DecoderState& decoder, Bytes sample, std::span<uint8_t> output,
                        ptrdiff_t pitch, const ColorParameters* callers) {
    // This value stands if memory runs out at any point. If that happens while the colours are
    // being copied, `colors` stays empty and there is nothing to put back.
    Status status = Status::OutOfMemory;
    std::optional<DecoderColors> colors;
    const ColorSpaceFlags colorSpace = decoder.colorSpace;
    try {
        colors = decoder.colors;
        status = SampleRun(decoder, sample, output, pitch).Decode(callers);
    } catch (const std::bad_alloc&) {
        // Reported through `status`.
    }
    if (status == Status::Ok) return status;
    if (colors) decoder.colors = std::move(*colors);
    decoder.colorSpace = colorSpace;
    // A failed run may have left the pyramids half written, so frame samples write nothing until
    // an intra or group sample succeeds.
    decoder.workspace->held.reset();
    return status;
}

/// Zeroes what a good sample would have filled.
void ClearOutput(const DecoderState& decoder, std::span<uint8_t> output, ptrdiff_t pitch,
                 const ColorParameters* callers) {
    // The colours have been rolled back by now, so before they are first initialised the caller's
    // set tells how many frames to clear. The size is cut to the buffer, because the sample may
    // have failed just for want of room.
    const DecoderColors& colors = decoder.colors;
    const ColorParameters& inForce = callers && !colors.initialised ? *callers : colors.parameters;
    const int frames = decoder.skipColorSetup ? 1 : FramesAskedFor(inForce);
    const size_t bytes = OutputBytes(decoder.output, frames * decoder.output.height, pitch);
    std::ranges::fill(output.first(std::min(output.size(), bytes)), 0);
}

}  // namespace

DecoderState::DecoderState() = default;
DecoderState::~DecoderState() = default;

bool InitDecoder(BufferAllocator* allocator, DecoderState& decoder, int width, int height,
                 CodecPixelFormat format, DecodedResolution resolution, uint64_t userData) {
    // This also resets `decodeFlags`, `skipColorSetup` and `colorSpace`, so they must be set after
    // `InitDecoder`; the owner's thread limit and mask survive.
    ClearDecoder(decoder);
    // Sizes round down: 1923 by 1080 at a quarter gives 480 by 270. Resolutions other than half
    // and quarter keep the full size here. A side below the divisor would become 0, so it is
    // refused, as are zero and negative sides.
    const int divisor = resolution == DecodedResolution::Half      ? 2
                        : resolution == DecodedResolution::Quarter ? 4
                                                                   : 1;
    if (std::min(width, height) < divisor || std::max(width, height) > kMaxSize) return false;
    decoder.userData = userData;
    decoder.colors.allocator = allocator;
    decoder.output = {width / divisor, height / divisor, WrittenFormat(format), resolution};
    try {
        // Handed over only when complete, so a failed allocation leaves the decoder without a
        // workspace and `DecodeSample` reports an error.
        auto workspace = std::make_unique<DecoderWorkspace>(allocator, decoder.output.width);
        // The other threads get theirs once the first sample has settled their number.
        workspace->workers.AllocDecoderBuffers(1);
        decoder.workspace = std::move(workspace);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void ClearDecoder(DecoderState& decoder) {
    decoder.workspace.reset();
    decoder.decodeFlags = DecodeFlags::None;
    decoder.skipColorSetup = false;
    decoder.colorSpace = {};
    decoder.colors = {};
    decoder.output = {};
    decoder.error = Status::Ok;
    decoder.decodedFrames = 0;
}

bool DecodeSample(DecoderState& decoder, Bytes sample, std::span<uint8_t> output, ptrdiff_t pitch,
                  ColorParameters* parameters) {
    // Without a pitch or the output flag the sample is still decoded and the colours are updated,
    // but nothing is written.
    if (pitch == 0 || !HasAny(decoder.decodeFlags, DecodeFlags::Output)) output = {};
    decoder.error = decoder.workspace ? DecodeOrRollBack(decoder, sample, output, pitch, parameters)
                                      : Status::FrameSize;
    if (decoder.error != Status::Ok) {
        ClearOutput(decoder, output, pitch, parameters);
        return false;
    }
    if (parameters && decoder.colors.initialised) *parameters = decoder.colors.parameters;
    return true;
}

}  // namespace ZARN::Codec
