// A movie remuxed with itself. The four bytes of its minor version choose the arguments.

#include "movie/remux/remux.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "harness/fuzzer.h"
#include "movie/file/quicktime_file.h"
#include "movie/mux/demuxer.h"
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

using Samples = std::vector<std::optional<Bytes>>;

/// The samples of a track, each on its own, or end to end for PCM, whose runs of frames may be cut
/// anywhere. A sample that the file lacks is none, and ends such a run.
Samples SamplesOf(const Demuxer& movie, const DemuxedTrack& track) {
    Samples samples;
    bool extends = false;
    for (const DemuxedSample& sample : track.samples) {
        std::optional<Bytes> bytes;
        try {
            bytes = movie.ReadSample(sample);
        } catch (const MovieError&) {
        }
        if (extends && bytes) {
            samples.back()->insert(samples.back()->end(), bytes->begin(), bytes->end());
        } else {
            samples.push_back(std::move(bytes));
        }
        extends = track.format.pcmFrameSize != 0 && samples.back();
    }
    return samples;
}

/// Whether the output's samples stand, byte for byte and one after another, in the source.
bool IsCarriedOver(const Samples& carried, const Samples& source, bool isPcm) {
    if (carried.empty()) return true;
    if (!isPcm) {
        return std::search(source.begin(), source.end(), carried.begin(), carried.end()) !=
               source.end();
    }
    const Bytes& frames = carried.front().value();
    return std::ranges::any_of(source, [&](const std::optional<Bytes>& run) {
        return run &&
               std::search(run->begin(), run->end(), frames.begin(), frames.end()) != run->end();
    });
}

/// Every track but the timecode, which is made anew, holds samples of a track of its kind.
void ExpectCarriedOver(const std::string& sourcePath) {
    std::optional<Demuxer> source;
    try {
        source.emplace(sourcePath);
    } catch (const MovieError&) {
        return;  // Not all that the remux reads can be demuxed.
    }
    const Demuxer output(kOutput);
    for (const DemuxedTrack& track : output.Tracks()) {
        if (track.format.handlerType == "tmcd"_cc) continue;
        const Samples carried = SamplesOf(output, track);
        if (!std::ranges::all_of(carried, &std::optional<Bytes>::has_value)) std::abort();
        const bool isPcm = track.format.pcmFrameSize != 0;
        const bool found = std::ranges::any_of(source->Tracks(), [&](const DemuxedTrack& from) {
            return from.format.handlerType == track.format.handlerType &&
                   IsCarriedOver(carried, SamplesOf(*source, from), isPcm);
        });
        if (!found) std::abort();
    }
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

    // A success is a movie that opens, and holds samples of the source as they were.
    FileIO file;
    if (Failed(file.OpenRead(kOutput)) || Failed(QuickTimeFileReader().OpenFile(&file)))
        std::abort();
    ExpectCarriedOver(path);
}

}  // namespace ZARN::Fuzz
