/*
 * Encodes a short movie with B-frames, trims it with RemuxMovie, and decodes source and result to
 * compare the pictures a player would show. Record writes the source, and Play decodes a file and
 * drops what falls outside the track's duration. As the trim copies compressed samples, each
 * expected picture is simply the same one from the decoded source. One tick of the track is one
 * frame throughout.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "movie/mux/demuxer.h"
#include "movie/mux/muxer.h"
#include "movie/remux/remux.h"
#include "platform/video/decoder.h"
#include "platform/video/encoder.h"
#include "support/scratch_directory.h"

namespace ZARN::Movie {
namespace {

using namespace Platform;

constexpr uint16_t kSide = 64;
constexpr uint32_t kRate = 30;

/// A ramp that moves a little from frame to frame, so that each is predicted from its neighbours.
Bytes Picture(int frame) {
    // 128 is neutral for the colour half of the picture. The brightness reaches at most 30 + 63 +
    // 2 * 47 = 187 in 48 frames, so it never wraps.
    Bytes nv12(kSide * kSide * 3 / 2, 128);
    for (int i = 0; i < kSide * kSide; ++i)
        nv12[i] = static_cast<uint8_t>(30 + i % kSide + 2 * frame);
    return nv12;
}

void Record(const std::filesystem::path& path) {
    const auto encoder = VideoEncoder::CreateSynchronous(
        {{VideoCodec::H264, kH264MainProfile, 51}, kSide, kSide, kRate, 1, 500'000, 3, 12});
    Muxer muxer(path);
    const size_t track = muxer.AddTrack(
        VideoTrackFormat({"avc1"_cc, kSide, kSide, kRate, 1, encoder->GetConfiguration()}));
    // One input may give no picture or several, as B-frames wait for a later one, so this loops
    // until nothing is ready.
    const auto drain = [&] {
        while (const auto picture = encoder->ProcessOutput()) {
            muxer.WriteSample(track, picture->data, {picture->time, 1, picture->isKey});
        }
    };
    for (int frame = 0; frame < 48; ++frame) {
        ASSERT_TRUE(encoder->ProcessInput(Picture(frame), frame));
        drain();
    }
    // Releases the pictures still held back; without this and the drain after it the last frames
    // would be lost.
    encoder->EndOfStream();
    drain();
    muxer.Finish();
}

/// The pictures that a player would show, in their order.
std::vector<Bytes> Play(const std::filesystem::path& path) {
    const Demuxer demuxer(path);
    const DemuxedTrack& video = demuxer.Tracks().at(0);
    // Proves that the file holds reordered frames, without which the comparison would say little
    // about B-frames.
    EXPECT_FALSE(std::ranges::is_sorted(video.samples, {}, &DemuxedSample::presentationTime));

    PictureDecoder decoder(VideoCodec::H264, video.configuration);
    std::vector<Bytes> shown;
    const auto drain = [&] {
        while (const auto picture = decoder.ProcessOutput()) {
            // Samples outside these limits were kept only because others are decoded from them.
            if (picture->time >= 0 && picture->time < video.duration)
                shown.push_back(picture->nv12);
        }
    };
    for (std::span left(video.samples); !left.empty(); left = left.subspan(1)) {
        const DemuxedSample& sample = left.front();
        // The earliest time among this sample and all that follow it. For times 0, 3, 1, 2 it is
        // 0, 1, 1, 2.
        const int64_t earliest =
            std::ranges::min(left, {}, &DemuxedSample::presentationTime).presentationTime;
        decoder.ProcessInput(
            {demuxer.ReadSample(sample), sample.presentationTime, sample.duration, earliest});
        drain();
    }
    decoder.EndOfStream();
    drain();
    return shown;
}

TEST(RemuxDecoding, ATrimmedMovieWithBFramesShowsThePicturesOfItsRange) {
    const Testing::ScratchDirectory directory;
    const std::string source = directory / "source.mp4";
    const std::string output = directory / "output.mp4";
    Record(source);
    const std::vector<Bytes> all = Play(source);
    ASSERT_EQ(all.size(), 48U);

    // Before a sync sample, on one, inside a group, and up to the last frame.
    for (const int first : {11, 12, 17, 38}) {
        // For 17 the copy has to begin no later than the sync sample at 12, and the pictures
        // before 17 get negative times, which Play drops. 38 + 10 reaches the end of the 48
        // frames.
        ASSERT_EQ(RemuxMovie(source, source, output, {RemuxCarry::Telemetry}, first / double{kRate},
                             10.0 / kRate, nullptr, 0, RemuxFlags::Unfiltered),
                  MovieResult::Success);
        EXPECT_TRUE(Play(output) == std::vector(all.begin() + first, all.begin() + first + 10))
            << first;
    }
}

}  // namespace
}  // namespace ZARN::Movie
