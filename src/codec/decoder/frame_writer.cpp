#include "codec/decoder/frame_writer.h"

#include <cstdlib>

#include "codec/colour/framing/composition.h"
#include "codec/colour/framing/stereo.h"
#include "codec/decoder/output/bayer_output.h"
#include "codec/decoder/output/row_finishers.h"

namespace ZARN::Codec {
namespace {

class FrameWriter {
public:
    FrameWriter(const FrameJob& job, DecoderColors& colors, DecoderWorkspace& workspace)
        : job(job),
          plan(job.plan),
          stereo(plan.stereo),
          colors(colors),
          workspace(workspace),
          pool(*workspace.pool) {}

    void WriteDirectly() {
        OutputPicture picture = CallersPicture();
        for (int frame = 0; frame < stereo.eyeCount; ++frame) {
            picture.firstRow = frame * picture.height;
            WriteView(frame < stereo.viewCount ? frame : 0, picture);
        }
    }

    void WriteComposed() {
        Composition composition = DescribeComposition();
        for (int view = 0; view < stereo.viewCount; ++view) {
            WriteView(view, PictureOf(composition.eyes[view]));
        }
        if (stereo.viewCount == 1) SeparateEyes(composition);
        for (int eye = 0; eye < stereo.eyeCount; ++eye) {
            ApplyDecoderGeometry(workspace.geometry, colors.parameters, composition.eyes[eye],
                                 pool);
            ApplyFrameMask(colors.parameters, composition.eyes[eye]);
        }

        OutputPicture picture = CallersPicture();
        picture.context.alphaRestored = true;
        const int channels = plan.view.format == CodecPixelFormat::Rgba13 ? 4 : 3;
        ComposeOutputFrame(composition, colors.parameters, pool,
                           [&](const SourceRows& row) { picture.Pack(row, channels); });
    }

private:
    OutputPicture CallersPicture() const {
        const OutputDescription& output = job.description;
        const CodecPixelFormat format = BaseFormat(output.format);
        const int height = output.height * stereo.FrameCount();
        OutputRows rows{job.output.data(), HasSeveralPlanes(format) ? 0 : std::abs(job.pitch)};
        if (job.pitch < 0 || IsBottomUp(output.format)) rows = {rows.Row(height - 1), -rows.pitch};
        return {.rows = rows,
                .format = format,
                .width = output.width,
                .height = output.height,
                .context = {.colorSpaceFlags = job.colorSpace,
                            .clsl = colors.clsl,
                            .outputFrameBase = job.output.data(),
                            .decodedHeight = height,
                            .mixValues = colors.mixValues,
                            .decodedResolution = static_cast<int>(plan.view.resolution)}};
    }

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
        const size_t pitch = RoundUp(RowBytes(view.format, view.width), AlignedBuffer::kAlignment);
        const size_t frameBytes = pitch * view.height;
        AlignedBuffer& buffer = workspace.outputFrame;
        if (buffer.Size() < frameBytes * stereo.eyeCount) {
            buffer = AlignedBuffer(workspace.allocator, frameBytes * stereo.eyeCount);
        }
        Composition composition{
            .eyeCount = stereo.eyeCount,
            .selectedEye = stereo.selectedEye,
            .twoViewSample = job.twoViewSample,
            .outputWidth = job.description.width,
            .mixMode = stereo.mixMode,
            .swapped = stereo.swapsMix,
            .resolution = plan.route == PlaneRoute::DemosaicHalfWidth
                              ? DecodedResolution::BayerHalfWidth
                              : view.resolution,
            .interlaced = !job.header.progressive && !job.uncompressed &&
                          plan.scale.halvings == 0 &&
                          job.header.encodedFormat == EncodedFormat::Yuv422,
            .aspect = static_cast<float>(job.aspect.x) / static_cast<float>(job.aspect.y)};
        if (stereo.cancelsCrosstalk)
            composition.crosstalk = {colors.crosstalkLeft, colors.crosstalkRight};
        for (int eye = 0; eye < stereo.eyeCount; ++eye) {
            composition.eyes[eye] = {buffer.Bytes().data() + eye * frameBytes,
                                     static_cast<ptrdiff_t>(pitch), view.width, view.height,
                                     view.format};
        }
        return composition;
    }

    void SeparateEyes(Composition& composition) const {
        auto& [first, second] = composition.eyes;
        // Eyes that are to stay side by side are not widened only to be squeezed again.
        if (stereo.packing == StereoPacking::SideBySide &&
            stereo.mixMode == ChannelMixMode::SideBySide && stereo.firstHalf == 0 &&
            first.width > 1) {
            first.width /= 2;
            second = first;
            second.data += RowBytes(first.format, first.width);
            return;
        }
        AssembleStereoOutput(composition.eyes, stereo.eyeCount, stereo.packing, stereo.firstHalf);
    }

    void WriteView(int view, OutputPicture picture) {
        DecoderColors& own = view == 0 ? colors : workspace.secondViewColors;
        ColorTables& tables = workspace.tables[view];
        UpdateColorTables(tables, own.parameters, view == 0 ? stereo.selectedEye : 1,
                          plan.view.format, own.paths, pool);
        if (tables.Active()) picture.tables = &tables;

        const PlaneSource& source = job.views[view];
        const MosaicPhase phase{colors.parameters.bayerFormat};
        switch (plan.route) {
            case PlaneRoute::Rows: return WriteOutputRows(source, picture, pool);
            case PlaneRoute::BayerCells: return WriteBayerRowsHalfSize(source, picture, pool);
            case PlaneRoute::Mosaic:
                return WriteBayerMosaicRows(source, picture, phase, MosaicCurve(), pool);
            case PlaneRoute::Demosaic:
            case PlaneRoute::DemosaicHalfWidth:
                DemosaicJob demosaic{phase, DemosaicSettingOf(colors.parameters, picture.format),
                                     plan.route == PlaneRoute::DemosaicHalfWidth,
                                     workspace.allocator};
                if (job.uncompressed) demosaic.setting.clampsOutliers = false;
                return DemosaicOutputRows(source, picture, demosaic, workspace.mosaic, pool);
        }
    }

    /// `Byr4` is linear, unless the clip says that it was handed in with its curve.
    std::span<const uint16_t> MosaicCurve() {
        const ColorParameters& parameters = colors.parameters;
        if (plan.view.format != CodecPixelFormat::Byr4 || parameters.presentationCurve != 0)
            return {};
        if (workspace.curveTable.empty() || workspace.curveTableWord != parameters.encodeCurve) {
            workspace.curveTable = BuildCurveTable(parameters.encodeCurve);
            workspace.curveTableWord = parameters.encodeCurve;
        }
        return workspace.curveTable;
    }

    const FrameJob& job;
    const SamplePlan& plan;
    const StereoPlan& stereo;
    DecoderColors& colors;
    DecoderWorkspace& workspace;
    WorkerPool& pool;
};

}  // namespace

void ReconstructFrame(const FrameJob& job, DecoderColors& colors, DecoderWorkspace& workspace) {
    FrameWriter writer(job, colors, workspace);
    job.plan.composed ? writer.WriteComposed() : writer.WriteDirectly();
}

}  // namespace ZARN::Codec
