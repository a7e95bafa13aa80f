// A remux costs little more than copying the file, and its memory does not grow with the movie.
#include "movie/remux/remux.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "harness/benchmark.h"
#include "movie/mux/muxer.h"

namespace ZARN::Bench {
namespace {

using namespace Movie;

constexpr const char* kSource = "source.mp4";
constexpr const char* kOutput = "output.mp4";
constexpr double kMebibyte = 1 << 20;

void Check(bool succeeded) {
    if (!succeeded) throw std::runtime_error("a file operation failed");
}

/// 1 GiB: 130 seconds of video at 60 Mbit/s, with four channels of 32-bit sound and telemetry.
void WriteSource() {
    Muxer muxer(kSource);
    const size_t video = muxer.AddTrack(VideoTrackFormat({"avc1"_cc, 4096, 2048, 30, 1}));
    const size_t sound = muxer.AddTrack(PcmTrackFormat({"in32"_cc, 48000, 4, true, Bytes(28)}));
    const size_t telemetry = muxer.AddTrack(TelemetryTrackFormat(30));

    const Bytes bytes(260'000, 0x55);
    const std::span data(bytes);
    for (int frame = 0; frame < 3900; ++frame) {
        muxer.WriteSample(video, data.first(249'000 + frame), {frame, 1, frame % 30 == 0});
        muxer.WriteSample(sound, data.first(1600 * 16), {});
        if (frame % 30 == 0) muxer.WriteSample(telemetry, data.first(8000), {frame, 30});
    }
    muxer.Finish();
}

void Copy() {
    Platform::File from;
    Platform::File to;
    Check(!from.Open(kSource, Platform::File::Mode::Read) &&
          !to.Open(kOutput, Platform::File::Mode::Replace));
    Bytes block(256 * 1024);
    while (const size_t size = from.Read(block).value())
        Check(!to.Write(std::span(block).first(size)));
}

/// Keeps the table of ranges out of the report.
class Silence {
public:
    Silence() {
        std::fflush(stdout);
        const int nowhere = open("/dev/null", O_WRONLY);
        dup2(nowhere, STDOUT_FILENO);
        close(nowhere);
    }
    ~Silence() {
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }

private:
    int saved = dup(STDOUT_FILENO);
};

void Remux() {
    const Silence silence;
    Check(!Failed(RemuxMovie(kSource, kSource, kOutput, {RemuxCarry::Telemetry}, 0, kRemuxToEnd,
                             nullptr, 0, RemuxFlags::KeepSpatialSound)));
}

double PeakMebibytes() {
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

}  // namespace

void Run() {
    WriteSource();
    // They take turns, so that both meet the same load and the same backlog of the disk.
    double copy = 1e9;
    double remux = 1e9;
    for (int round = 0; round < 3; ++round) {
        std::filesystem::remove(kOutput);
        copy = std::min(copy, Seconds(Copy, 1));
        std::filesystem::remove(kOutput);
        remux = std::min(remux, Seconds(Remux, 1));
    }
    ReportFigure("remux",
                 static_cast<double>(std::filesystem::file_size(kOutput)) / kMebibyte / remux,
                 "MiB/s");
    ReportAtMost("remux of 1 GiB / plain copy", remux / copy, 1.5);
    ReportAtMost("peak memory of the remux, MiB", PeakMebibytes(), 100);
}

}  // namespace ZARN::Bench
