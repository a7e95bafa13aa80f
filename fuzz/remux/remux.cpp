// A movie remuxed with itself. The four bytes of its minor version choose the arguments.

#include "movie/remux/remux.h"

#include <cstdlib>

#include "harness/fuzzer.h"
#include "movie/file/quicktime_file.h"
#include "movie/mux/muxer.h"
#include "support/movie_bytes/camera_movie.h"
#include "support/movie_bytes/movie_bytes.h"

namespace ZARN::Fuzz {
namespace {

using namespace Movie;
using namespace Testing;

constexpr const char* kOutput = "output";
constexpr size_t kChoicesOffset = 12;
constexpr double kStepSeconds = 1.0 / 64;

/// Three seconds with reordered pictures, and sound that starts early.
Bytes LongerMovie() {
    Muxer muxer(kOutput);
    const size_t video = muxer.AddTrack(VideoTrackFormat({"hvc1"_cc, 64, 48, 4, 1, {1}}));
    const size_t aac = muxer.AddTrack(AacTrackFormat(4096, 2, Bytes{1, 2}));
    const size_t pcm = muxer.AddTrack(PcmTrackFormat({"sowt"_cc, 12}));
    const size_t telemetry = muxer.AddTrack(TelemetryTrackFormat(4));
    for (int i = 0; i < 12; ++i) {
        muxer.WriteSample(video, Bytes(2 + i % 2), {i % 4 < 2 ? i : i ^ 1, 1, i % 4 == 0});
        muxer.WriteSample(aac, Bytes(2), {(i - 1) * 1024, 1024});
        muxer.WriteSample(pcm, Bytes(12), {});
        muxer.WriteSample(telemetry, Bytes(2), {i, 1});
    }
    muxer.SetUserData("FIRM"_cc, Text("RK5.01"));
    muxer.Finish();
    return ReadFile(kOutput);
}

}  // namespace

std::vector<Bytes> Seeds() {
    return {CameraMovie(), Patched(CameraMovie(), kChoicesOffset, {13, 6, 0, 0x20}), LongerMovie(),
            Patched(LongerMovie(), kChoicesOffset, {70, 50, 9, 0x40})};
}

void Run(std::span<const uint8_t> input) {
    if (input.size() < kChoicesOffset + 4) return;
    const std::span<const uint8_t> choices = input.subspan(kChoicesOffset);
    const double duration = choices[1] != 0 ? choices[1] * kStepSeconds : kRemuxToEnd;
    const RemuxFlags flags = static_cast<RemuxFlags>(choices[3]) | RemuxFlags::Unfiltered;

    const std::string path = AsFile(input);
    const MovieResult result = RemuxMovie(
        path, path, kOutput, {RemuxCarry::Telemetry, RemuxCarry::UserData, RemuxCarry::Timecode},
        choices[0] * kStepSeconds, duration, nullptr, choices[2] * kStepSeconds, flags);
    if (Failed(result)) return;

    // A success is a movie that opens.
    FileIO file;
    if (Failed(file.OpenRead(kOutput)) || Failed(QuickTimeFileReader().OpenFile(&file)))
        std::abort();
}

}  // namespace ZARN::Fuzz
