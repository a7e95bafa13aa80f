/*
 * Writes movies with Muxer and reads them back with Demuxer, and in the largest test also with
 * QuickTimeFileReader and MediaInfo, so that a mistake shared by writer and demuxer can still
 * show. A movie takes shape in a fixed order: AddTrack returns the index that WriteSample needs,
 * and Finish ends the writing. The later tests cover odd start times, a description that must
 * survive unchanged, and the errors for failed writes and wrong calls.
 */
#include "movie/mux/muxer.h"

#include <csignal>
#include <thread>

#include <gmock/gmock.h>
#include <sys/resource.h>

#include "movie/file/quicktime_file.h"
#include "movie/mux/demuxer.h"
#include "support/mediainfo/mediainfo.h"
#include "support/movie_bytes/movie_bytes.h"
#include "support/scratch_directory.h"

namespace ZARN::Movie {
namespace {

using namespace Testing;
using std::chrono::microseconds;

TrackFormat Video() {
    return VideoTrackFormat({"avc1"_cc, 64, 48, 30000, 1001, {1, 77, 0, 30, 0xFF, 0xE0, 0}});
}

TrackFormat Aac() {
    return AacTrackFormat(48000, 2, Bytes{0x11, 0x90});
}

/// The frame that is decoded `index`-th, in groups of I P B B P B B P B B.
int64_t ShownAs(int64_t index) {
    // From the place in decoding order to the place on screen: index 11 gives 10 + kOrder[1] = 13.
    // The index must not be negative.
    constexpr std::array kOrder = {0, 3, 1, 2, 6, 4, 5, 9, 7, 8};
    return index / 10 * 10 + kOrder[index % 10];
}

// Size and filler both follow from the index, so a swapped sample is noticed. The filler repeats
// after 256, but the size then differs: index 0 gives 16 bytes and 256 gives 17.
Bytes SampleBytes(int64_t index) {
    return Bytes(16 + index % 5, static_cast<uint8_t>(index));
}

class MuxerTest : public testing::Test {
protected:
    ScratchDirectory directory;
    std::filesystem::path path = directory / "movie.mp4";
};

TEST_F(MuxerTest, WritesACameraMovieFromSeveralThreads) {
    Muxer muxer(path);
    const size_t video = muxer.AddTrack(Video());
    const size_t aac = muxer.AddTrack(Aac());
    const size_t pcm = muxer.AddTrack(PcmTrackFormat({"in32"_cc, 48000, 4, true, Bytes(28)}));
    const size_t telemetry = muxer.AddTrack(TelemetryTrackFormat(1000));
    // Never gets a sample, and is expected to be absent from the four tracks read back.
    muxer.AddTrack(Aac());
    muxer.SetUserData("KTLM"_cc, Text("blob"));

    // Calls from two threads overlap, but each track is written by one thread only, which keeps
    // its samples in order. The join has to come before Finish, after which WriteSample is
    // refused.
    std::thread sound([&] {
        for (int64_t i = 0; i < 470; ++i) {
            // Packet 0 starts at -1024, which comes back as the edit offset 1024 and leaves 469 *
            // 1024 / 48000 = 10.005 s to hear.
            muxer.WriteSample(aac, SampleBytes(i), {1024 * (i - 1), 1024});
        }
        for (int i = 0; i < 10; ++i) muxer.WriteSample(pcm, Bytes(48048 * 16, i), {});
    });
    for (int64_t i = 0; i < 300; ++i) {
        // A frame lasts 33366.67 microseconds and the division drops the fraction. Frame 1 goes in
        // at 33366, which is 1000.98 ticks of 1/30000 s, and has to come back as exactly 1001.
        const microseconds time(ShownAs(i) * 1'001'000 / 30);
        muxer.WriteSample(video, SampleBytes(i), time, microseconds(33366), i % 10 == 0);
        if (i % 30 == 0) muxer.WriteSample(telemetry, SampleBytes(i), {i / 30 * 1001, 1001});
    }
    sound.join();
    muxer.Finish();

    const Demuxer demuxer(path);
    const std::vector<DemuxedTrack>& tracks = demuxer.Tracks();
    ASSERT_EQ(tracks.size(), 4U);
    ASSERT_EQ(tracks[video].samples.size(), 300U);
    for (int64_t i = 0; const DemuxedSample& sample : tracks[video].samples) {
        EXPECT_EQ(sample.presentationTime, ShownAs(i) * 1001);
        EXPECT_EQ(sample.isSync, i % 10 == 0);
        EXPECT_EQ(demuxer.ReadSample(sample), SampleBytes(i++));
    }
    EXPECT_EQ(tracks[aac].editOffset, 1024);
    EXPECT_EQ(tracks[aac].configuration, (Bytes{0x11, 0x90}));
    EXPECT_EQ(demuxer.ReadSample(tracks[aac].samples.at(469)), SampleBytes(469));
    EXPECT_EQ(tracks[pcm].duration, 480480);
    EXPECT_TRUE(tracks[pcm].isSpatial);
    EXPECT_EQ(demuxer.ReadSample(tracks[pcm].samples.back()).back(), 9);
    EXPECT_EQ(tracks[telemetry].format.handlerName, "Kavri MET");
    EXPECT_EQ(demuxer.Duration(), microseconds(10'010'000));

    FileIO file;
    QuickTimeFileReader reader;
    ASSERT_EQ(file.OpenRead(path), FileResult::Success);
    ASSERT_EQ(reader.OpenFile(&file), MovieResult::Success);
    EXPECT_EQ(reader.movie.UserData.value().KTLM.value().Data, Text("blob"));

    const MediaInfo info(path);
    EXPECT_EQ(info.Get("Video", "Format"), "AVC");
    EXPECT_EQ(info.Get("Video", "FrameCount"), "300");
    EXPECT_EQ(info.Get("Video", "FrameRate_Num"), "30000");
    EXPECT_EQ(info.Get("Video", "FrameRate_Den"), "1001");
    EXPECT_EQ(info.Get("Video", "Duration"), "10010");
    EXPECT_EQ(info.Get("Video", "colour_primaries"), "BT.709");
    EXPECT_EQ(info.Count("Audio"), 2U);
    EXPECT_EQ(info.Get("Audio", "Format"), "AAC");
    EXPECT_EQ(info.Get("Audio", "Duration"), "10005");
    EXPECT_EQ(info.Get("Audio", "Format", 1), "PCM");
    EXPECT_EQ(info.Get("Audio", "BitDepth", 1), "32");
    EXPECT_EQ(info.Get("Audio", "Duration", 1), "10010");
    EXPECT_EQ(info.Count("Other"), 1U);
}

TEST_F(MuxerTest, KeepsTimesThatStartEarlyStartLateOrHaveAGap) {
    // In 48000ths of a second: three packets before zero, a start that is no whole number of
    // milliseconds, and a hole between 2048 and 90000. One packet lasts 1024, so each track ends
    // 1024 after its last time.
    for (const std::vector<int64_t>& times : std::vector<std::vector<int64_t>>{
             {-2112, -1088, -64, 960}, {4801, 5825}, {0, 1024, 90000, 91024}}) {
        Muxer muxer(path);
        // Stays without samples, so the sound has index 1 in the muxer but is track 0 of the file.
        muxer.AddTrack(Video());
        const size_t track = muxer.AddTrack(Aac());
        for (const int64_t time : times) {
            const microseconds rounded = Aac().ToMicroseconds(time);
            muxer.WriteSample(track, SampleBytes(0), rounded, microseconds(21333), true);
        }
        muxer.Finish();

        const DemuxedTrack read = Demuxer(path).Tracks().at(0);
        std::vector<int64_t> readTimes;
        for (const DemuxedSample& sample : read.samples)
            readTimes.push_back(sample.presentationTime);
        EXPECT_EQ(readTimes, times);
        EXPECT_EQ(read.duration, times.back() + 1024);
    }
}

TEST_F(MuxerTest, WritesADescriptionByteForByte) {
    TrackFormat format = Video();
    // The colr atom stands behind the only entry that the count announces, so it survives only if
    // the description is copied whole and not rebuilt from its entries.
    format.sampleDescription = FullAtom(
        "stsd", 0, {U32({1}), VideoEntry("ODHD", 64, 48, {Bytes(2)}), Atom("colr", {Bytes(12)})});
    Muxer muxer(path);
    muxer.WriteSample(muxer.AddTrack(format), SampleBytes(0), {0, 1001});
    muxer.Finish();

    const DemuxedTrack track = Demuxer(path).Tracks().at(0);
    EXPECT_EQ(track.format.sampleDescription, format.sampleDescription);
    EXPECT_EQ(track.dataFormat, "ODHD"_cc);
}

TEST_F(MuxerTest, NeverFinishesAMovieThatLostASample) {
    Muxer muxer(path);
    const size_t track = muxer.AddTrack(Aac());

    rlimit unlimited = {};
    getrlimit(RLIMIT_FSIZE, &unlimited);
    const rlimit limited = {1000, unlimited.rlim_max};
    // Passing the file size limit raises SIGXFSZ, which ends the process by default; when it is
    // ignored, the write fails with an error instead. Only the soft limit is lowered, so it can be
    // raised again, and that happens before the old handler returns.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limited);
    EXPECT_THROW(muxer.WriteSample(track, Bytes(2000), {}), MovieError);
    setrlimit(RLIMIT_FSIZE, &unlimited);
    std::signal(SIGXFSZ, handler);

    // The limit is lifted by now, so this throws only because the muxer remembers the lost sample.
    EXPECT_THROW(muxer.Finish(), MovieError);
}

TEST_F(MuxerTest, ReportsFailures) {
    using enum MovieError::Kind;
    const auto failsWith = [](MovieError::Kind kind) {
        return testing::Throws<MovieError>(testing::Field(&MovieError::kind, kind));
    };
    EXPECT_THAT([&] { Muxer(directory / "missing" / "movie.mp4"); }, failsWith(CannotOpen));
    // This device can be opened but refuses every write, so the error shows that the constructor
    // already writes.
    EXPECT_THAT([] { Muxer("/dev/full"); }, failsWith(CannotWrite));

    Muxer muxer(path);
    EXPECT_THAT([&] { muxer.AddTrack({.timeScale = 1}); }, failsWith(Misuse));
    const size_t pcm = muxer.AddTrack(PcmTrackFormat({}));
    // Five bytes are not a whole number of frames. The refusal leaves the muxer usable: the Finish
    // below must succeed.
    EXPECT_THAT([&] { muxer.WriteSample(pcm, Bytes(5), {}); }, failsWith(Misuse));
    muxer.Finish();
    EXPECT_THAT([&] { muxer.WriteSample(pcm, Bytes(4), {}); }, failsWith(Misuse));
}

}  // namespace
}  // namespace ZARN::Movie
