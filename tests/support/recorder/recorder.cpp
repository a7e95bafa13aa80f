/*
 * Films a synthetic world, encodes it and muxes it into a movie together with optional sound and
 * telemetry. `Record` adds the tracks one kind after another and finishes the muxer last. Video
 * frames carry their frame number as time through the encoder and become ticks only when written,
 * so video and telemetry share one clock. `FindType` and `MoveIndexToFront` work afterwards on the
 * bytes of the finished file.
 */
#include "support/recorder/recorder.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "movie/mux/muxer.h"
#include "platform/video/encoder.h"
#include "support/klv/klv_builder.h"
#include "support/recorder/sound.h"

namespace ZARN::Testing {
namespace {

using Movie::operator""_cc;

// Ticks in a second: frames of 1001 ticks give 30000/1001, about 29.97 a second.
constexpr uint32_t kTimeScale = 30000;
constexpr int kFramesPerPayload = 30;

// One encoder with the muxer track it feeds. It keeps a reference to the muxer, which must outlive
// it.
class VideoTrack {
public:
    VideoTrack(Movie::Muxer& muxer, const Recording& recording, uint32_t width, uint32_t height)
        : muxer(muxer), frameTicks(recording.frameTicks) {
        using namespace Platform;
        const bool isH264 = recording.codec == VideoCodec::H264;
        encoder = VideoEncoder::CreateSynchronous({
            .profile = isH264 ? EncoderProfile{VideoCodec::H264, kH264MainProfile, 52}
                              : EncoderProfile{VideoCodec::Hevc, kHevcMainProfile, 180},
            .width = width,
            .height = height,
            .rateNumerator = kTimeScale,
            .rateDenominator = frameTicks,
            .bitRate = static_cast<uint32_t>(recording.bitsPerPixel * width * height * 30),
            .bFrames = recording.bFrames,
            .keyInterval = recording.keyInterval,
        });
        // The track can be added only once the encoder exists, because its format includes the
        // encoder's configuration.
        track =
            muxer.AddTrack(Movie::VideoTrackFormat({.format = isH264 ? "avc1"_cc : "hvc1"_cc,
                                                    .width = static_cast<uint16_t>(width),
                                                    .height = static_cast<uint16_t>(height),
                                                    .timeScale = kTimeScale,
                                                    .frameDuration = frameTicks,
                                                    .configuration = encoder->GetConfiguration()}));
    }

    // When the encoder refuses a frame, its finished output is written and the same frame is
    // offered again, so none is lost.
    void Add(const Picture& picture, int frame) {
        const Bytes nv12 = ToNv12(picture);
        while (!encoder->ProcessInput(nv12, frame)) WriteOutput();
        WriteOutput();
    }

    // Frames held back for reordering come out only after the end of the stream. No `Add` may
    // follow.
    void Finish() {
        encoder->EndOfStream();
        WriteOutput();
    }

private:
    void WriteOutput() {
        while (const auto coded = encoder->ProcessOutput()) {
            // Frame 12 at 1001 ticks is written at 12012.
            muxer.WriteSample(track, coded->data,
                              {coded->time * frameTicks, frameTicks, coded->isKey});
        }
    }

    Movie::Muxer& muxer;
    std::unique_ptr<Platform::VideoEncoder> encoder;
    uint32_t frameTicks;
    size_t track = 0;
};

void RecordVideo(Movie::Muxer& muxer, const Recording& recording) {
    const Camera360 camera(recording.layout, recording.faceEdge);
    std::vector<VideoTrack> tracks;
    for (size_t index = 0; index < camera.TrackCount(); ++index) {
        tracks.emplace_back(muxer, recording, camera.Width(), camera.Height());
    }
    for (int frame = 0; frame < recording.frames; ++frame) {
        // A skipped frame still uses up its number, so later frames keep their times and camera
        // poses.
        if (recording.isDropped && recording.isDropped(frame)) continue;
        // One pose serves all tracks of a frame, so their pictures fit together.
        const std::vector<Picture> pictures = camera.Film(recording.camera(frame), recording.world);
        for (size_t index = 0; index < tracks.size(); ++index)
            tracks[index].Add(pictures[index], frame);
    }
    for (VideoTrack& track : tracks) track.Finish();
}

void RecordPoses(Movie::Muxer& muxer, const Recording& recording) {
    const size_t track = muxer.AddTrack(Movie::TelemetryTrackFormat(kTimeScale));
    // 70 frames make payloads of 30, 30 and 10. Frames dropped from the video still get a pose
    // here.
    for (int first = 0; first < recording.frames; first += kFramesPerPayload) {
        std::vector<FrameTelemetry> poses;
        for (int frame = first; frame < std::min(first + kFramesPerPayload, recording.frames);
             ++frame) {
            const Rotation q = recording.camera(frame);
            // The camera's rotation turns gravity from the world's axes into the camera's own.
            const Direction down = q(recording.gravity);
            poses.push_back({.cori = {q.w, q.x, q.y, q.z}, .grav = {down.x, down.y, down.z}});
        }
        // The duration follows the number of poses, so payloads join without gaps: 30 poses last
        // 30030 ticks, just where the second payload starts. `first` is widened to keep the
        // product from overflowing.
        muxer.WriteSample(track, KlvOrientationPayload(poses),
                          {int64_t{first} * recording.frameTicks,
                           static_cast<uint32_t>(poses.size()) * recording.frameTicks});
    }
    muxer.SetUserData("KTLM"_cc, KlvUserData(recording.projection, recording.rate));
}

// Big-endian: the bytes 0, 0, 1, 2 give 258. Four bytes must be left at `at`.
uint32_t Read32(Bytes::const_iterator at) {
    return std::accumulate(at, at + 4, 0U,
                           [](uint32_t sum, uint8_t byte) { return sum << 8 | byte; });
}

}  // namespace

// The three swings have different speeds and phases. Frame 0 is already turned, by 5 degrees about
// `kRight` and about 7.6 about `kDown`.
Rotation Shake(int frame) {
    return Rotation::About(kForward, 7 * std::sin(0.9 * frame)) *
           Rotation::About(kRight, 5 * std::cos(0.7 * frame)) *
           Rotation::About(kDown, 9 * std::sin(0.5 * frame + 1));
}

void Record(const std::filesystem::path& path, const Recording& recording) {
    Movie::Muxer muxer(path);
    RecordVideo(muxer, recording);
    // The sound lasts as long as the frames, rounded down to a whole sample: 12 frames of 1001
    // ticks are 0.4004 s. Starting with `size_t` keeps the product out of `int`.
    const size_t soundFrames =
        size_t{kSampleRate} * recording.frames * recording.frameTicks / kTimeScale;
    if (recording.aac) RecordAac(muxer, soundFrames);
    if (recording.spatialPcm) RecordSpatialPcm(muxer, soundFrames);
    if (recording.telemetry) RecordPoses(muxer, recording);
    muxer.Finish();
}

size_t FindType(const Bytes& file, std::string_view type) {
    // The last match is taken because the same four bytes can also turn up by chance in the
    // samples, which lie ahead of the index.
    const auto found = std::find_end(file.begin(), file.end(), type.begin(), type.end());
    if (found == file.end()) throw std::runtime_error("No " + std::string(type));
    return found - file.begin();
}

void MoveIndexToFront(const std::filesystem::path& path) {
    constexpr std::string_view kOffsets = "stco";
    Bytes file = ReadFile(path);
    // A box's size stands in the four bytes before its type, so the index starts there.
    const auto index = file.begin() + static_cast<ptrdiff_t>(FindType(file, "moov")) - 4;
    const uint32_t indexSize = Read32(index);
    for (auto table = index;;) {
        // The search begins at the index, so matching bytes within the samples are never patched.
        table = std::search(table, file.end(), kOffsets.begin(), kOffsets.end());
        if (table == file.end()) break;
        table += kOffsets.size();
        // Four bytes of version and flags follow the type, then the row count, then the rows. Each
        // row is a chunk's offset in the file and grows by the index's size, since the samples
        // move back by that much.
        for (uint32_t row = 0; row < Read32(table + 4); ++row) {
            const auto offset = table + 8 + 4 * row;
            std::ranges::copy(BigEndian(4, {Read32(offset) + indexSize}), offset);
        }
    }
    // The first four bytes are the first box's size, so the index lands right behind that box.
    // With a first box of 32 bytes and an index of 1000, a chunk at 40 moves to 1040. This holds
    // only while the index is the last box, as everything after its start moves along.
    std::rotate(file.begin() + Read32(file.begin()), index, file.end());
    WriteFile(path, file);
}

}  // namespace ZARN::Testing
