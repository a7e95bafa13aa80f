// What an export holds, seen by decoding it again.

#include <filesystem>
#include <span>

#include <gmock/gmock.h>

#include "exporter.h"
#include "movie/mux/demuxer.h"
#include "platform/gpu/device.h"
#include "platform/os/data_files.h"
#include "support/mediainfo/mediainfo.h"
#include "support/playback/playback.h"
#include "support/recorder/recorder.h"
#include "support/shaped_movie/shaped_movie.h"

namespace ZARN {
namespace {

using namespace Testing;
using namespace Movie;

// Counts the stored samples of the first track without decoding them. A movie without tracks makes
// `at` throw, which fails the test.
size_t FramesIn(const char* path) {
    return Demuxer(path).Tracks().at(0).samples.size();
}

// Every decoded frame must show the same picture. The encoding is lossy, so likeness is measured
// as a signal-to-noise ratio, with 38 dB as the least allowed, and the frame's number is worked
// out from its address in the vector.
void ExpectToShow(const Picture& expected, size_t frames) {
    const std::vector<Picture> pictures = DecodeMovie("out.mp4");
    EXPECT_EQ(pictures.size(), frames);
    for (const Picture& picture : pictures) {
        EXPECT_GE(Psnr(picture, expected), 38) << "frame " << &picture - pictures.data();
    }
}

/// The samples, end to end, of the first track for which `wanted` holds.
Bytes TrackBytes(const char* path, auto wanted) {
    const Demuxer movie(path);
    const auto track = std::ranges::find_if(movie.Tracks(), wanted);
    // No matching track gives no bytes, which callers must tell apart from a match.
    if (track == movie.Tracks().end()) return {};
    Bytes bytes;
    for (const DemuxedSample& sample : track->samples) {
        std::ranges::copy(movie.ReadSample(sample), std::back_inserter(bytes));
    }
    return bytes;
}

void ExpectSameTrack(auto wanted) {
    const Bytes source = TrackBytes("in.mp4", wanted);
    // Without this check a track that neither movie has would count as the same in both.
    EXPECT_FALSE(source.empty());
    EXPECT_TRUE(TrackBytes("out.mp4", wanted) == source);
}

// Splits a run of MP4 atoms into types and bodies. The big-endian size in the first four bytes
// includes the eight of the header, so a size of 24 leaves a body of 16. The size must be at least
// 8 and stand in that 32-bit field. The bodies are views, so the bytes must outlive the result.
std::vector<std::pair<std::string, std::span<const uint8_t>>> Atoms(
    std::span<const uint8_t> bytes) {
    std::vector<std::pair<std::string, std::span<const uint8_t>>> atoms;
    while (!bytes.empty()) {
        const size_t size = bytes[0] << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
        atoms.emplace_back(std::string(&bytes[4], &bytes[4] + 4), bytes.subspan(8, size - 8));
        bytes = bytes.subspan(size);
    }
    return atoms;
}

// Checks what a completed export leaves on disk: no temporary file, one "skip" and one "moov" at
// the top level, and the spherical metadata at the very end of the first "trak".
void ExpectFinalised() {
    EXPECT_FALSE(std::filesystem::exists("out.mp4.tmp"));
    const Bytes file = ReadFile("out.mp4");
    const auto atoms = Atoms(file);
    EXPECT_THAT(atoms, testing::Contains(testing::Key("skip")).Times(1));
    EXPECT_THAT(atoms, testing::Contains(testing::Key("moov")).Times(1));

    // Relies on "moov" being the last atom. Were something else last, no "trak" would turn up
    // among its children and the assertion below would fail.
    const auto children = Atoms(atoms.back().second);
    const auto track = std::ranges::find_if(children, [](auto& a) { return a.first == "trak"; });
    ASSERT_NE(track, children.end());
    const Bytes spherical = Platform::ReadDataFile("udta360.data").value();
    EXPECT_TRUE(std::ranges::equal(track->second.last(spherical.size()), spherical));
}

class Export : public testing::TestWithParam<uint32_t> {};
INSTANTIATE_TEST_SUITE_P(Codec, Export,
                         testing::Values(ZARN_CODEC_H264, ZARN_CODEC_HEVC, ZARN_CODEC_ODHD));

// Runs for each codec and each layout. The reference picture has no rotation, so stabilising must
// leave the view upright, and the count shows that none of the nine frames was lost.
TEST_P(Export, HoldsEveryFrameOfEachLayoutStabilised) {
    for (const Layout layout : {Layout::Combo, Layout::Split, Layout::DualLens}) {
        Record("in.mp4", {.layout = layout, .frames = 9, .bitsPerPixel = 3});
        Exporter host(GetParam());
        zarn_engine_set_config_target_resolution(host.engine, 512, 256);
        zarn_engine_set_config_stabilization(host.engine, ZARN_STABILIZATION_WORLD_LOCK);
        ASSERT_EQ(host.Run(), kFinished);
        ExpectToShow(Equirectangular(512, 256), 9);
    }
}

/// A codec, and the index of a stream shape of it.
class ShapedSource : public testing::TestWithParam<std::tuple<Platform::VideoCodec, size_t>> {};
// Both codecs take their indices from the length of the H.264 list. The HEVC list must be as long:
// a shorter one makes `at` throw, and the extra shapes of a longer one would go untested.
INSTANTIATE_TEST_SUITE_P(
    Each, ShapedSource,
    testing::Combine(testing::Values(Platform::VideoCodec::H264, Platform::VideoCodec::Hevc),
                     testing::Range(size_t{0}, StreamShapes(Platform::VideoCodec::H264).size())));

// Each frame is compared with the picture for its own camera position, so where the camera moves,
// a frame that is repeated, lost or out of order shows up as a mismatch.
TEST_P(ShapedSource, GivesOneMatchingFrameForEachOfItsFrames) {
    const auto [codec, index] = GetParam();
    const StreamShape shape = StreamShapes(codec).at(index);
    SCOPED_TRACE(shape.name);
    RecordShape("in.mp4", shape);
    Exporter host;
    zarn_engine_set_config_target_resolution(host.engine, 512, 256);
    ASSERT_EQ(host.Run(), kFinished);
    const std::vector<Picture> pictures = DecodeMovie("out.mp4");
    // Has to stop the test, since the loop below indexes the pictures by the frames of the shape.
    ASSERT_EQ(pictures.size(), shape.frames);
    for (int frame = 0; frame < shape.frames; ++frame) {
        EXPECT_GE(Psnr(pictures[frame], Equirectangular(512, 256, shape.camera(frame))), 38)
            << "frame " << frame;
    }
}

// The recording's gravity is tilted by 20 degrees, and the expected picture is turned by the
// inverse of that tilt. An export that ignored gravity would not match it.
TEST_P(Export, LevelsTheHorizon) {
    const Rotation tilt = Rotation::About(kForward, 20);
    for (const Layout layout : {Layout::Combo, Layout::Split, Layout::DualLens}) {
        Record("in.mp4",
               {.layout = layout, .frames = 5, .bitsPerPixel = 3, .gravity = tilt(kDown)});
        Exporter host(GetParam());
        zarn_engine_set_config_target_resolution(host.engine, 512, 256);
        zarn_engine_set_config_stabilization(host.engine, 6);
        ASSERT_EQ(host.Run(), kFinished);
        ExpectToShow(Equirectangular(512, 256, tilt.Inverse()), 5);
    }
}

// Leaves the resolution alone and follows the rate and the sound from source to export. The
// container is read back twice, by the project's own demuxer and by MediaInfo, so a mistake shared
// by the muxer and the demuxer can still be noticed.
TEST_P(Export, IsASphericalMovieWithTheSourcesRateAndSound) {
    Record("in.mp4", {.faceEdge = 42, .frames = 31});
    ASSERT_EQ(Exporter(GetParam()).Run(), kFinished);
    ExpectFinalised();
    ExpectSameTrack([](const DemuxedTrack& track) { return track.codec == TrackCodec::Aac; });

    const Demuxer source("in.mp4");
    const Demuxer movie("out.mp4");
    const DemuxedTrack& video = movie.Tracks().at(0);
    ASSERT_EQ(video.format.timeScale, 30000U);
    std::vector<int64_t> times;
    for (const DemuxedSample& sample : video.samples) times.push_back(sample.presentationTime);
    // Samples are stored in decoding order, which differs from the order of display where frames
    // are reordered. Once sorted, frame n must be at n * 1001 ticks of 1/30000 second: frame 30 at
    // 30030, which makes 29.970 frames a second.
    std::ranges::sort(times);
    for (int64_t frame = 0; frame < 31; ++frame) EXPECT_EQ(times.at(frame), frame * 1001);
    // The sound is the third track of the source but the second of the export. Equal bytes alone
    // would not show that the samples kept their times.
    EXPECT_TRUE(std::ranges::equal(movie.Tracks().at(1).samples, source.Tracks().at(2).samples, {},
                                   &DemuxedSample::presentationTime,
                                   &DemuxedSample::presentationTime));

    const MediaInfo info("out.mp4");
    EXPECT_EQ(info.Get("Video", "Width"), "256");
    EXPECT_EQ(info.Get("Video", "Height"), "128");
    EXPECT_EQ(info.Get("Video", "FrameRate"), "29.970");
    if (GetParam() == ZARN_CODEC_ODHD) {
        EXPECT_EQ(info.Get("Video", "CodecID"), "ODHD");
        EXPECT_EQ(video.format.sampleDescription.size(), 124U);
        EXPECT_TRUE(std::ranges::all_of(video.samples, &DemuxedSample::isSync));
    } else {
        const bool h264 = GetParam() == ZARN_CODEC_H264;
        EXPECT_EQ(info.Get("Video", "Format"), h264 ? "AVC" : "HEVC");
        // Only the beginning is compared, because MediaInfo may add more after the level, such as
        // the HEVC tier.
        EXPECT_THAT(info.Get("Video", "Format_Profile"),
                    testing::StartsWith(h264 ? "Main@L5.2" : "Main@L6"));
        EXPECT_EQ(info.Get("Video", "matrix_coefficients"), "BT.709");
        EXPECT_EQ(info.Get("Video", "colour_range"), "Limited");
    }
}

// Asks for PCM where the source has a spatial track. The export must hold three tracks, with the
// sound and the telemetry copied byte for byte and all 40 frames still there.
TEST_P(Export, CarriesSpatialPcmAndTelemetry) {
    Record("in.mp4", {.faceEdge = 42, .frames = 40, .spatialPcm = true});
    Exporter host(GetParam());
    zarn_engine_set_config_target_audio(host.engine, ZARN_AUDIO_PCM);
    ASSERT_EQ(host.Run(), kFinished);
    ExpectFinalised();
    EXPECT_EQ(Demuxer("out.mp4").Tracks().size(), 3U);
    EXPECT_EQ(DecodeMovie("out.mp4").size(), 40U);
    ExpectSameTrack([](const DemuxedTrack& track) { return track.isSpatial; });
    ExpectSameTrack([](const DemuxedTrack& track) { return track.dataFormat == "ktmd"_cc; });
}

// Uses one engine for 20 exports in a row, each to a file named after its number, to bring out
// faults of timing that a single run could miss.
TEST_P(Export, LosesNoFrameOnAnyRunOrAcrossPauses) {
    Record("in.mp4", {.faceEdge = 42, .frames = 17});
    Exporter host(GetParam());
    for (int run = 1; run <= 20; ++run) {
        const std::string name = std::to_string(run);
        zarn_engine_set_config_target_filepath(host.engine,
                                               std::u16string(name.begin(), name.end()).c_str());
        zarn_engine_start(host.engine);
        // Gives the runs 0 to 3 pauses in turn: run 7 has three, run 8 none. Each is followed at
        // once by a start, so the pause can fall at various points of the export.
        for (int pauses = run % 4; pauses > 0; --pauses) {
            zarn_engine_pause(host.engine);
            zarn_engine_start(host.engine);
        }
        // The events add up over the life of the host, so run n waits for the nth "end".
        ASSERT_TRUE(host.steps.WaitFor("end", run));
        zarn_engine_stop(host.engine);
    }
    EXPECT_EQ(host.Stop(), std::vector<std::string>(20, "finished"));
    for (int run = 1; run <= 20; ++run) EXPECT_EQ(FramesIn(std::to_string(run).c_str()), 17U);
}

// Stops a long export after its third progress event. What has been written by then must still be
// finalised and decode to at least three frames.
TEST_P(Export, StoppedEarlyIsStillAMovie) {
    Record("in.mp4", {.faceEdge = 42, .frames = 400, .aac = false});
    Exporter host(GetParam());
    zarn_engine_start(host.engine);
    ASSERT_TRUE(host.steps.WaitFor("progress", 3));
    // Accepts an empty list as well as a finish, since the stop may or may not get in before the
    // export ends. An error fails the test.
    EXPECT_THAT(host.Stop(), testing::IsSubsetOf(kFinished));
    ExpectFinalised();
    EXPECT_GE(DecodeMovie("out.mp4").size(), 3U);
}

// The file holds a PNG despite its name, so the source has to be recognised by its contents. The
// single frame lasts 3003 ticks, which is 3 * 1001.
TEST_P(Export, OfAStillIsOneFrame) {
    WriteFile("in.mp4", EncodePng(Camera360(Layout::Combo, 126).Film()[0]));
    ASSERT_EQ(Exporter(GetParam()).Run(), kFinished);
    EXPECT_EQ(DecodeMovie("out.mp4").size(), 1U);
    EXPECT_EQ(Demuxer("out.mp4").Tracks().at(0).duration, 3003);
}

struct EncodeCase {
    uint32_t codec, width, height;
    const char* failure;  ///< None where both accept the size.
};

/// Each start fails for the sizes that `zarn_engine_can_encode` refuses, and exports every frame of
/// "in.mp4" at the others.
void ExpectToStartExactlyWhenCanEncodeSaysSo(std::span<const EncodeCase> cases, size_t frames) {
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codec << ": " << c.width << 'x' << c.height);
        Exporter host(c.codec);
        // The question and the start must see the same configuration, so the size is set once,
        // before both.
        zarn_engine_set_config_target_resolution(host.engine, c.width, c.height);
        const zarn_result verdict = zarn_engine_can_encode(host.engine);
        zarn_engine_start(host.engine);
        // A refusal reaches the error callback too.
        ASSERT_TRUE(host.steps.WaitFor("end", verdict == ZARN_OK ? 1 : 2));
        const std::vector<std::string> outcomes = host.Stop();
        if (!c.failure) {
            EXPECT_EQ(verdict, ZARN_OK);
            EXPECT_EQ(outcomes, kFinished);
            EXPECT_EQ(FramesIn("out.mp4"), frames);
            continue;
        }
        EXPECT_EQ(verdict, ZARN_ERROR_NO_ENCODER);
        // A refused size gives two reports in this order: "error 8" from the question, then the
        // failure of the start itself.
        EXPECT_THAT(outcomes, testing::ElementsAre("error 8", c.failure));
        // The start must be refused before the session announces itself, not break off later.
        EXPECT_THAT(host.steps.Events(), testing::Not(testing::Contains("started")));
    }
}

constexpr uint32_t kH264 = ZARN_CODEC_H264;
constexpr uint32_t kHevc = ZARN_CODEC_HEVC;
constexpr uint32_t kOdhd = ZARN_CODEC_ODHD;

// The largest texture differs between devices, so the cases near the limit are built from this
// side. The cap keeps them the same on devices that allow more than 16384.
uint32_t LargestSide() {
    return std::min(Platform::GpuDevice().GetLargestTextureSize(), 16384U);
}

TEST(Exports, StartExactlyWhenCanEncodeSaysSo) {
    WriteFile("in.mp4", EncodePng(Camera360(Layout::Combo, 126).Film()[0]));
    const uint32_t side = LargestSide();
    // The sizes lie on both sides of a limit where they can. For H.264, 4096x2304 is 256 by 144
    // macroblocks, or 36,864, the most that level 5.2 allows in a picture. The refused ODHD widths
    // 40 and 520 are no multiples of 16, while 48 is one and passes even with the odd height 17.
    // The last two rows name codecs outside the three constants, and their start fails with an
    // error of its own.
    const EncodeCase cases[] = {
        {kH264, 512, 256, nullptr},
        {kH264, 4096, 2304, nullptr},
        {kH264, 513, 257, "error 5"},
        {kH264, 511, 256, "error 5"},
        {kH264, 1, 1, "error 5"},
        {kH264, 4097, 2048, "error 5"},
        {kHevc, 64, 32, nullptr},
        {kHevc, side, 2048, nullptr},
        {kHevc, side + 64, 2048, "error 5"},
        {kHevc, 2, 2, "error 5"},
        {kHevc, 16384, 8192, "error 5"},
        {kOdhd, 48, 17, nullptr},
        {kOdhd, 48, side, nullptr},
        {kOdhd, 48, side + 1, "error 5"},
        {kOdhd, 48, 32760, "error 5"},
        {kOdhd, side, 64, nullptr},
        {kOdhd, side + 16, 64, "error 5"},
        {kOdhd, 40, 20, "error 5"},
        {kOdhd, 520, 256, "error 5"},
        {kOdhd, 512, 16, "error 5"},
        {3, 256, 128, "error 32769"},
        {UINT32_MAX, 256, 128, "error 32769"},
    };
    ExpectToStartExactlyWhenCanEncodeSaysSo(cases, 1);
}

TEST(Exports, StartAtTheSourcesRateExactlyWhenCanEncodeSaysSo) {
    // 500 ticks of 1/30000 second for each frame make 60 frames a second.
    Record("in.mp4", {.faceEdge = 42, .frames = 2, .frameTicks = 500});
    // The levels bound the samples per second as well as per picture. At 60 frames a second H.264
    // level 5.2 takes 34,560 macroblocks, 4096x2160, and HEVC level 6 takes 17,825,792 samples,
    // 8192x2176; at 30000/1001 each takes the larger sizes below too.
    const uint32_t side = LargestSide();
    // A height of 2162 needs a 136th row of macroblocks, and 256 * 136 is 34,816, above the 34,560
    // allowed. 8192x2178 is 17,842,176 samples, 16,384 too many. A size with a zero in it fails
    // with a different error from one that is merely too large.
    const EncodeCase cases[] = {
        {kH264, 4096, 2160, nullptr},   {kH264, 4096, 2162, "error 5"},
        {kH264, 4096, 2304, "error 5"}, {kHevc, 8192, 2176, nullptr},
        {kHevc, 8192, 2178, "error 5"}, {kHevc, 8192, 4096, "error 5"},
        {kOdhd, side, 64, nullptr},     {kOdhd, side + 16, 64, "error 5"},
        {kH264, 0, 0, "error 12"},      {kHevc, 0, 64, "error 12"},
        {kOdhd, 64, 0, "error 12"},
    };
    ExpectToStartExactlyWhenCanEncodeSaysSo(cases, 2);
}

// Frames 4 to 7 are missing from the source, yet the export must have 12, as many as a recording
// of the default length gives without a gap.
TEST(Exports, RepeatThePictureAcrossAGap) {
    Record("in.mp4",
           {.faceEdge = 42, .isDropped = [](int frame) { return frame > 3 && frame < 8; }});
    ASSERT_EQ(Exporter().Run(), kFinished);
    EXPECT_EQ(FramesIn("out.mp4"), 12U);
}

// Asks for PCM twice where no spatial track exists: first with no PCM at all, then with a PCM
// track whose spatial marking has been spoilt. Both times the AAC must be taken instead.
TEST(Exports, FallBackToAacWithoutSpatialPcm) {
    for (const bool hasPlainPcm : {false, true}) {
        Record("in.mp4", {.faceEdge = 42, .spatialPcm = hasPlainPcm});
        if (hasPlainPcm) {
            Bytes file = ReadFile("in.mp4");
            // Overwrites the four letters of the atom's type in place, so that no size or offset
            // in the file changes.
            std::ranges::copy(std::string_view("xa3d"), &file.at(FindType(file, "SA3D")));
            WriteFile("in.mp4", file);
            // Makes sure that the edit worked; otherwise the second pass would test an ordinary
            // spatial track.
            ASSERT_FALSE(Demuxer("in.mp4").Tracks().at(2).isSpatial);
        }
        Exporter host;
        zarn_engine_set_config_target_audio(host.engine, ZARN_AUDIO_PCM);
        ASSERT_EQ(host.Run(), kFinished);
        ExpectSameTrack([](const DemuxedTrack& track) { return track.codec == TrackCodec::Aac; });
        EXPECT_EQ(Demuxer("out.mp4").Tracks().size(), 2U) << hasPlainPcm;
    }
}

// Turns "ftyp" into another atom type, so the movie has to be recognised without it. The source
// does have spatial PCM, but the AAC is expected even in the case that asks for PCM.
TEST(Exports, TakeAClassicMovieWithoutAFileTypeWithItsAac) {
    const struct {
        std::string_view firstAtom;
        uint32_t audio;
    } cases[] = {{"wide", ZARN_AUDIO_AAC}, {"free", ZARN_AUDIO_PCM}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstAtom);
        Record("in.mp4", {.faceEdge = 42, .spatialPcm = true});
        Bytes file = ReadFile("in.mp4");
        // The type follows the four bytes of the size, so 4 means that "ftyp" is the first atom
        // and that the copy below hits its name.
        ASSERT_EQ(FindType(file, "ftyp"), 4U);
        std::ranges::copy(c.firstAtom, &file[4]);
        WriteFile("in.mp4", file);
        Exporter host;
        zarn_engine_set_config_target_audio(host.engine, c.audio);
        ASSERT_EQ(host.Run(), kFinished);
        EXPECT_EQ(FramesIn("out.mp4"), 12U);
        EXPECT_EQ(Demuxer("out.mp4").Tracks().size(), 2U);
        ExpectSameTrack([](const DemuxedTrack& track) { return track.codec == TrackCodec::Aac; });
    }
}

// Starts the first engine before the second runs, so that the two exports can overlap. Each must
// finish with all 60 frames in its own file, which would fail if they shared state.
TEST(Exports, RunSideBySide) {
    Record("in.mp4", {.faceEdge = 42, .frames = 60});
    Exporter<0> first(ZARN_CODEC_H264);
    Exporter<1> second(ZARN_CODEC_HEVC);
    // The globe lies outside the 16-bit range, so the path reaches the engine with a surrogate
    // pair, and the file must still appear under the right name.
    zarn_engine_set_config_target_filepath(second.engine, u"other \U0001F30D.mp4");
    zarn_engine_start(first.engine);
    EXPECT_EQ(second.Run(), kFinished);
    EXPECT_EQ(first.Run(), kFinished);
    EXPECT_EQ(FramesIn("out.mp4"), 60U);
    EXPECT_EQ(FramesIn("other \U0001F30D.mp4"), 60U);
}

}  // namespace
}  // namespace ZARN
