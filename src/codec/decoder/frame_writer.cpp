/*
 * Carries one decoded frame from its band data to the caller's buffer. If the plan needs no
 * intermediate frame, each view is graded and written straight into place. Otherwise the views go
 * into eye buffers in the workspace, are split if one view holds both eyes, warped and masked, and
 * only then composed row by row into the output. Both paths share the grading step, which keeps
 * colour tables per view in the workspace. That workspace also holds the eye buffer and the mosaic
 * curve between frames, so one workspace serves one frame at a time.
 */
#include "codec/decoder/frame_writer.h"

#include <cstdlib>

#include "codec/colour/framing/composition.h"
#include "codec/colour/framing/stereo.h"
#include "codec/decoder/output/bayer_output.h"
#include "codec/decoder/output/routes.h"

namespace ZARN::Codec {
namespace {

// Holds references only, so the job, colours and workspace must outlive it. `ReconstructFrame`
// makes one for each call.
class FrameWriter {
public:
    FrameWriter(const FrameJob& job, DecoderColors& colors, DecoderWorkspace& workspace)
        : job(job),
          plan(job.plan),
          stereo(plan.stereo),
          colors(colors),
          workspace(workspace),
          pool(workspace.workers.Pool()) {}

    // Stacks the frames below one another in the caller's picture: with an output height of 1080,
    // the second starts at row 1080. If there are more frames to write than views, the first view
    // is graded and written again for the rest.
    bool WriteDirectly() {
        OutputPicture picture = CallersPicture();
        for (int frame = 0; frame < stereo.channelsToDecode; ++frame) {
            picture.firstRow = frame * picture.height;
            if (!GradeAndWrite(frame < stereo.viewCount ? frame : 0, picture)) return false;
            // Only a mosaic has a mask and no intermediate frame.
            ApplyFrameMask(colors.parameters, {picture.Row(0), picture.rows.pitch, picture.width,
                                               picture.height, picture.format});
        }
        return true;
    }

    // A failed view ends this before any row has been packed, so the caller's buffer is still
    // untouched at that point.
    bool WriteComposed() {
        Composition composition = DescribeComposition();
        for (int view = 0; view < stereo.viewCount; ++view) {
            if (!GradeAndWrite(view, PictureOf(composition.eyes[view]))) return false;
        }
        // Must come before the loop below, which warps and masks each eye on its own.
        if (stereo.viewCount == 1) SeparateEyes(composition);
        for (int eye = 0; eye < stereo.channelsToDecode; ++eye) {
            // The warp comes before the mask, so the mask's edges are laid over the warped eye and
            // are not bent with it.
            ApplyDecoderGeometry(workspace.geometry, colors.parameters, composition.eyes[eye],
                                 pool);
            ApplyFrameMask(colors.parameters, composition.eyes[eye]);
        }

        OutputPicture picture = CallersPicture();
        picture.context.alphaRestored = true;
        // `Rgba13` is the one working format whose rows are packed with a fourth channel.
        const int channels = plan.view.outputFormat == CodecPixelFormat::Rgba13 ? 4 : 3;
        ComposeOutputFrame(composition, colors.parameters, pool,
                           [&](const SourceRows& row) { picture.Pack(row, channels); });
        return true;
    }

private:
    // Describes the whole output buffer, with room for every frame of the stack. `height` counts
    // all the frames, while the picture's own height is that of one.
    OutputPicture CallersPicture() const {
        const OutputDescription& output = job.description;
        const CodecPixelFormat format = BaseFormat(output.outputFormat);
        const int height = output.height * stereo.FrameCount();
        // Formats with several planes get a pitch of 0 here, so the flip below leaves their start
        // where it is.
        OutputRows rows{job.outputBuffer.data(),
                        HasSeveralPlanes(format) ? 0 : std::abs(job.outputPitch)};
        // A negative pitch and a bottom-up format ask for the same flip, and both together still
        // flip once. With 1080 rows of 7680 bytes, the first row moves to byte 1079 * 7680 and the
        // pitch becomes -7680. `outputFrameBase` keeps pointing to the start of the buffer.
        if (job.outputPitch < 0 || IsBottomUp(output.outputFormat))
            rows = {rows.Row(height - 1), -rows.pitch};
        return {.rows = rows,
                .format = format,
                .width = output.width,
                .height = output.height,
                .context = {.colorSpaceFlags = job.colorSpace,
                            .clsl = colors.clsl,
                            .outputFrameBase = job.outputBuffer.data(),
                            .decodedHeight = height,
                            .mixValues = colors.mixValues,
                            .decodedResolution = static_cast<int>(plan.view.resolution)}};
    }

    // The target is an eye buffer and not the final output, so the crosstalk, mix and frame base
    // fields that `CallersPicture` fills stay at their defaults.
    OutputPicture PictureOf(const FrameView& frame) const {
        return {.rows = {frame.data, frame.pitch},
                .format = frame.format,
                .width = frame.width,
                .height = frame.height,
                .context = {.colorSpaceFlags = job.colorSpace, .compositeSuppressed = true}};
    }

    /// Also makes room for the eyes.
    Composition DescribeComposition() {
        const OutputDescription& view = plan.view;
        const size_t pitch =
            RoundUp(RowBytes(view.outputFormat, view.width), AlignedBuffer::kAlignment);
        const size_t frameBytes = pitch * view.height;
        AlignedBuffer& buffer = workspace.outputFrame;
        // The buffer only grows and is reused from frame to frame. The new one is allocated before
        // the old one is let go, so a failed allocation leaves the workspace as it was.
        if (buffer.Size() < frameBytes * stereo.channelsToDecode) {
            buffer =
                AlignedBuffer(workspace.workers.Allocator(), frameBytes * stereo.channelsToDecode);
        }
        Composition composition{
            .eyeCount = stereo.channelsToDecode,
            .selectedEye = stereo.channelIndex,
            .twoViewSample = job.twoViewSample,
            .outputWidth = job.description.width,
            .mixMode = stereo.stereoLayout,
            .swapped = stereo.swapsMix,
            .resolution = plan.workingResolution == DecodedResolution::BayerHalfWidth
                              ? DecodedResolution::BayerHalfWidth
                              : view.resolution,
            .interlaced = !job.header.progressive && !job.rawPayload && plan.scale.halvings == 0 &&
                          job.header.encodedFormat == EncodedFormat::Yuv422,
            .aspect = static_cast<float>(job.aspect.x) / static_cast<float>(job.aspect.y)};
        if (stereo.cancelsCrosstalk)
            composition.crosstalk = {colors.crosstalkLeft, colors.crosstalkRight};
        // The eyes lie one after the other in the same buffer, `frameBytes` apart.
        for (int eye = 0; eye < stereo.channelsToDecode; ++eye) {
            composition.eyes[eye] = {buffer.Bytes().data() + eye * frameBytes,
                                     static_cast<ptrdiff_t>(pitch), view.width, view.height,
                                     view.outputFormat};
        }
        return composition;
    }

    // Turns one view that holds both eyes into two. In the short cut both eyes share the rows and
    // pitch of the first buffer: a width of 1920 becomes two eyes of 960, the second starting 960
    // pixels into each row.
    void SeparateEyes(Composition& composition) const {
        auto& [first, second] = composition.eyes;
        // Eyes that are to stay side by side are not widened only to be squeezed again.
        if (stereo.sourceStereoPacking == StereoPacking::SideBySide &&
            stereo.stereoLayout == ChannelMixMode::SideBySide && stereo.firstHalf == 0 &&
            first.width > 1) {
            first.width /= 2;
            // Copied after the width is halved, so that both eyes get the halved width.
            second = first;
            second.data += RowBytes(first.format, first.width);
            return;
        }
        AssembleStereoOutput(composition.eyes, stereo.channelsToDecode, stereo.sourceStereoPacking,
                             stereo.firstHalf);
    }

    // Takes the picture by value, so the tables and layout set for one view do not carry over to
    // the next.
    bool GradeAndWrite(int view, OutputPicture picture) {
        DecoderColors& own = view == 0 ? colors : workspace.secondChannelColors;
        ColorTables& tables = workspace.tables[view];
        UpdateColorTables(tables, own.parameters, view == 0 ? stereo.channelIndex : 1,
                          plan.view.outputFormat, own.paths, pool);
        if (tables.Active()) picture.tables = &tables;
        picture.stereoLayout = stereo.stereoLayout;

        // The mosaic settings come from the first view's parameters for either view, unlike the
        // grade, which the second view has to itself.
        BayerSettings bayer{MosaicPhase{colors.parameters.bayerFormat}, MosaicCurve(),
                            DemosaicSettingOf(colors.parameters, picture.format),
                            &workspace.reconstructBuffer};
        if (job.rawPayload) bayer.demosaic.clampsOutliers = false;
        return WriteView(
            {job.views[view], picture, workspace.workers, plan.workingResolution, bayer});
    }

    /// `Byr4` is linear, unless the clip says that it was handed in with its curve.
    std::span<const uint16_t> MosaicCurve() {
        const ColorParameters& parameters = colors.parameters;
        if (plan.view.outputFormat != CodecPixelFormat::Byr4 || parameters.presentationCurve != 0)
            return {};
        if (workspace.curveTable.empty() || workspace.curveTableWord != parameters.encodeCurve) {
            workspace.curveTable = BuildCurveTable(parameters.encodeCurve);
            workspace.curveTableWord = parameters.encodeCurve;
        }
        return workspace.curveTable;
    }

    const FrameJob& job;
    // Has to stay declared before `stereo`, which the constructor initialises through this member.
    const SamplePlan& plan;
    const StereoPlan& stereo;
    DecoderColors& colors;
    DecoderWorkspace& workspace;
    WorkerPool& pool;
};

}  // namespace

CodecStatus ReconstructFrame(const FrameJob& job, DecoderColors& colors,
                             DecoderWorkspace& workspace) {
    FrameWriter writer(job, colors, workspace);
    // `WriteView` is the only step that can report failure here, and its false becomes
    // `InvalidFormat`.
    const bool written =
        job.plan.intermediateActive ? writer.WriteComposed() : writer.WriteDirectly();
    return written ? CodecStatus::Ok : CodecStatus::InvalidFormat;
}

}  // namespace ZARN::Codec
