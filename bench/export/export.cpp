// A whole export beside its three stages, each run alone: two HEVC strips of 4032x1344 to H.264 of
// 4096x2048.

#include <stdexcept>
#include <string>

#include "harness/benchmark.h"
#include "media/export/transform_encoder.h"
#include "media/source/source_dispatch.h"
#include "movie/mux/demuxer.h"
#include "support/drawing/drawing.h"
#include "support/process/host_process.h"
#include "support/recorder/recorder.h"

namespace ZARN::Bench {
namespace {

using namespace Testing;
using Platform::VideoCodec;

constexpr uint32_t kFaceEdge = 1344;
constexpr VideoFormat kOutput = {4096, 2048, {30000, 1001}};
constexpr int kFilmedFrames = 30;  ///< Filming is slow, so longer recordings repeat these.
constexpr int kFrames = 150;
constexpr int kRuns = 2;

// Lengthens a recording by writing its samples again, still compressed, with later times. Each
// track must have at least `kFilmedFrames` samples, or `at` throws.
void Repeat(const char* recording, const char* path, int frames) {
    const Movie::Demuxer source(recording);
    Movie::Muxer muxer(path);
    for (const Movie::DemuxedTrack& track : source.Tracks()) {
        const size_t copy = muxer.AddTrack(track.format);
        for (int frame = 0; frame < frames; ++frame) {
            const Movie::DemuxedSample& sample = track.samples.at(frame % kFilmedFrames);
            // The whole division comes first and counts the finished passes: frame 65 is sample 5
            // of the pass that starts after two track durations.
            const int64_t time = sample.presentationTime + frame / kFilmedFrames * track.duration;
            muxer.WriteSample(copy, source.ReadSample(sample),
                              {time, sample.duration, sample.isSync});
        }
    }
    muxer.Finish();
}

/// Returns the host's peak memory in MiB.
double Export(const char* recording) {
    // The export runs as a process of its own, so its peak leaves out whatever this program holds.
    const HostProcess::Outcome outcome =
        HostProcess({"export", "-s", "0", "-r", "4096x2048", recording, "out.mp4"}).Wait();
    if (!outcome.succeeded) throw std::runtime_error("the export failed");
    return outcome.peakMebibytes;
}

// Opens the source and both streams inside the timed work, as a whole export has to open them too,
// then steps through the recording to its end.
double SecondsToDecode(const std::shared_ptr<Render>& render) {
    const auto decode = [&] {
        MediaSourceDispatch source(render);
        source.Open(u"short.mp4", 0);
        const auto back = source.OpenStream(0, StreamType::Video, false);
        const auto front = source.OpenStream(1, StreamType::Video, false);
        // Counting from 1 makes the last request fall on the full duration. Multiplying before
        // dividing keeps the steps even in whole numbers: with a duration of 1000, the first two
        // requests are for 6 and 13, and the last is for 1000.
        for (int frame = 1; frame <= kFrames; ++frame) {
            // Both strips advance together, since a split picture needs the two of them for the
            // same moment.
            for (const auto& stream : {back, front}) {
                stream->GetState(source.GetDuration() * frame / kFrames);
            }
        }
    };
    return Seconds(decode, kRuns);
}

/// Everything that the device does: both passes, the conversion to NV12 and the read-back.
double SecondsToDraw(const std::shared_ptr<Render>& render) {
    // The stage, the converter and the read-back are set up once, outside the timing, and the same
    // filmed picture is drawn throughout.
    Stage stage(render, Camera360(Layout::Split, kFaceEdge).Film(),
                {kOutput.width, kOutput.height});
    ColorConverter converter(render, kOutput.width, kOutput.height);
    Platform::GpuReadback readback(render->GetDevice());
    const auto draw = [&] {
        for (int frame = 0; frame < kFrames; ++frame) {
            stage.scene.GetState({});
            stage.scene.GetSample();
            // Started and awaited within the same pass, so the read-back of one frame does not
            // overlap the drawing of the next.
            readback.Start(
                converter.ConvertToNv12(render->GetDevice(), *stage.target).GetResource());
            readback.Wait();
        }
    };
    return Seconds(draw, kRuns);
}

// Prepares the pictures before the timing, so that neither painting them nor converting them
// counts as encoding.
double SecondsToEncode() {
    // NV12 takes 1.5 bytes per pixel, so a picture is 12 MiB and the thirty together about 360
    // MiB. Repeating them keeps 150 from being held at once.
    std::vector<Bytes> pictures(kFilmedFrames);
    for (int frame = 0; frame < kFilmedFrames; ++frame) {
        pictures[frame] = ToNv12(Equirectangular(kOutput.width, kOutput.height, Shake(frame)));
    }
    const auto encode = [&] {
        // A new encoder for each run, because the run finishes by ending its stream.
        const auto encoder = Platform::VideoEncoder::Create(
            TransformEncoder::SelectProfile(VideoCodec::H264, kOutput).value());
        for (int frame = 0; frame < kFrames; ++frame) {
            // A false result means that the picture was not taken. Some output is then drawn off
            // and the same picture offered again, so none is skipped.
            while (!encoder->ProcessInput(pictures[frame % kFilmedFrames], frame)) {
                encoder->ProcessOutput();
            }
        }
        // No more input follows, so what the encoder still holds is drawn out until it reports
        // nothing further. Without this the last frames would be missing from the time.
        encoder->EndOfStream();
        while (encoder->ProcessOutput()) continue;
    };
    return Seconds(encode, kRuns);
}

}  // namespace

void Run() {
    Record("filmed.mp4", {.faceEdge = kFaceEdge,
                          .frames = kFilmedFrames,
                          .codec = VideoCodec::Hevc,
                          .bitsPerPixel = 0.15,
                          .aac = false,
                          .telemetry = false});
    // The thirty filmed frames are repeated 5 times for 150 frames, and 20 times for 600.
    Repeat("filmed.mp4", "short.mp4", kFrames);
    Repeat("filmed.mp4", "long.mp4", 4 * kFrames);

    double shortPeak = 0;
    // The peak comes out through the captured variable and is that of the last run, while the time
    // is that of the fastest.
    const double whole = Seconds([&] { shortPeak = Export("short.mp4"); }, kRuns);
    const double longPeak = Export("long.mp4");

    const auto render = std::make_shared<Render>();
    const auto report = [](const std::string& what, double seconds) {
        // All four times cover `kFrames` frames, so they share one divisor: 3 s are 20 ms/frame.
        ReportFigure("Export, split HEVC to H.264 4096x2048: " + what, seconds / kFrames * 1e3,
                     "ms/frame");
        return seconds;
    };
    double stages = report("decoding alone", SecondsToDecode(render));
    stages += report("drawing alone", SecondsToDraw(render));
    stages += report("encoding alone", SecondsToEncode());
    report("the whole", whole);
    // The export may take a tenth longer than its stages one after another: stages of 8, 6 and 10
    // ms allow 26.4 ms. Stages that overlap bring the ratio below 1.
    ReportAtMost("Export: the whole / the sum of its stages", whole / stages, 1.1);
    // The long recording has four times the frames, so memory that grew with the length would show
    // here.
    ReportAtMost("Export: peak memory at 600 frames / at 150", longPeak / shortPeak, 1.1);
    ReportAtMost("Export: peak memory at 600 frames, MiB", longPeak, 3072);
}

}  // namespace ZARN::Bench
