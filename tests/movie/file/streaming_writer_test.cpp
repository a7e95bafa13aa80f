/*
 * Writes movies through the streaming writers and checks the bytes, the recorded locations and the
 * order of calls. With CGIBinWriter, samples are recorded first, then come ApplyTrim, a header of
 * a chosen size and the payload, and Close succeeds once the payload is whole.
 * QuickTimeFilePropertyWriter works the other way round here: it writes a sample and records where
 * it landed. The fixture opens a fresh file for each test, and the writers reach it through a
 * pointer.
 */
#include "movie/file/streaming_writer.h"

#include <gmock/gmock.h>

#include "support/mediainfo/mediainfo.h"
#include "support/movie_bytes/movie_bytes.h"
#include "support/scratch_directory.h"
#include "support/streamed_movie/streamed_movie.h"

namespace ZARN::Movie {
namespace {

using namespace Testing;
using testing::FieldsAre;

// The location must hold a value, and its range must lie inside the file.
Bytes At(const Bytes& file, const Answer<SampleLocation>& location) {
    EXPECT_TRUE(location);
    const auto start = file.begin() + location->fileOffset;
    return {start, start + location->size};
}

class StreamingWriterTest : public testing::Test {
protected:
    StreamingWriterTest() {
        EXPECT_EQ(file.OpenWrite(path, WriteMode::CreateAlways), FileResult::Success);
    }

    // Sets the open state by hand, so that a test can begin with one small video track and add
    // what else it needs.
    static void OpenWithVideo(QuickTimeFilePropertyWriter& writer) {
        writer.isOpen = writer.hasVideo = true;
        EXPECT_TRUE(writer.movie.AddVideoTrack({.width = 2, .height = 2}));
    }

    ScratchDirectory directory;
    std::filesystem::path path = directory / "movie.mov";
    FileIO file;
};

TEST_F(StreamingWriterTest, WritesAMovieThatReadsBackIdentical) {
    // 300 frames of 1001/30000 s and ten telemetry samples of 1001 ms both last 10010 ms, the
    // duration expected below.
    WriteStreamedMovie(
        path,
        {.frames = 300,
         .timeScale = 30000,
         .frameDuration = 1001,
         .aacPackets = 469,
         .telemetrySamples = 10,
         .telemetryMilliseconds = 1001,
         .timecode = {{.hours = 1, .reelName = "A1", .flags = TimecodeSettings::kDropFrame}}});
    const Bytes bytes = ReadFile(path);
    MovieAtom movie = ReadMovieHeader(path).movie;

    for (uint32_t i = 0; i < 300; ++i)
        ASSERT_EQ(At(bytes, movie.LocateVideoSample(0, i)), MadeUpSample(kVideoMedia, i));
    for (uint32_t i = 0; i < 469; ++i)
        ASSERT_EQ(At(bytes, movie.LocateSoundSample(0, i)), MadeUpSample(kSoundMedia, i));
    for (uint32_t i = 0; i < 10; ++i)
        ASSERT_EQ(At(bytes, movie.LocateMetadataSample(0, i)), MadeUpSample(kMetadataMedia, i));
    const MediaInformationAtom& timecode =
        *movie.Tracks.at(*movie.FindTimecodeTrack()).Media.MediaInformation;
    // One hour at 30 frames a second is 108000 frame numbers, less the 108 that drop-frame
    // counting skips: 107892, or 0x0001A574, stored high byte first.
    EXPECT_EQ(At(bytes, timecode.LocateTimecodeSample(0)), (Bytes{0x00, 0x01, 0xA5, 0x74}));
    EXPECT_THAT(*timecode.GetTimecodeInfo(), FieldsAre(30000, 1001, 30, "A1"));

    const auto moov = bytes.begin() + OffsetOf(bytes, "moov");
    // Writing the parsed header again must give the same bytes, so reading may lose nothing.
    EXPECT_EQ(Bytes(moov, moov + movie.Size), Serialize(movie));

    // A separate library reads the file too, because a mistake shared by this writer and reader
    // would pass the checks above.
    const MediaInfo info(path);
    EXPECT_EQ(info.Get("General", "Duration"), "10010");
    EXPECT_EQ(info.Get("Video", "FrameCount"), "300");
    EXPECT_EQ(info.Get("Video", "FrameRate_Num"), "30000");
    EXPECT_EQ(info.Get("Video", "FrameRate_Den"), "1001");
    EXPECT_EQ(info.Get("Audio", "Duration"), "10005");
    EXPECT_EQ(info.Get("Other", "TimeCode_FirstFrame"), "01:00:00;00");
    EXPECT_EQ(info.Get("Other", "Duration", 1), "10010");
}

TEST_F(StreamingWriterTest, KeepsItsStepsInOrder) {
    using enum MovieResult;
    CGIBinWriter writer(nullptr, &file);
    EXPECT_EQ(writer.WriteHeader(100, 1000), WriteError);
    EXPECT_EQ(writer.AddMetadataTrack(1000, 0), WriteError);

    OpenWithVideo(writer);
    EXPECT_EQ(writer.RecordVideoSample(0, 100, 0, 0), WriteError);
    EXPECT_EQ(writer.RecordVideoSample(0, 0, 1, 0), MovieResult{0x1000A});
    EXPECT_EQ(writer.RecordVideoSample(0, 100, 1, 0), Success);
    EXPECT_EQ(writer.RecordSoundSampleList(0, 0, 1, 1), WriteError);
    // The header's size is settled by ApplyTrim, which is accepted once. Until then both
    // GetHeaderSize and WriteHeader answer BadLayout.
    EXPECT_EQ(writer.GetHeaderSize().Error(), BadLayout);
    EXPECT_EQ(writer.WriteHeader(100, 1000), BadLayout);
    EXPECT_EQ(writer.ApplyTrim(0, 0), Success);
    EXPECT_EQ(writer.ApplyTrim(0, 0), BadLayout);

    const uint64_t size = *writer.GetHeaderSize();
    // The refused calls must write nothing, as the file later holds exactly size + 9 bytes. Eight
    // spare bytes are still too few; nine become a free atom with its 8-byte header and one byte
    // of content.
    EXPECT_EQ(writer.WriteHeader(100, size, "mp42"_cc), HeaderTooSmall);
    EXPECT_EQ(writer.WriteHeader(kMax32, size + 8), HeaderTooSmall);
    EXPECT_EQ(writer.WriteHeader(8, size + 1), MovieResult{0x2000C});
    EXPECT_EQ(writer.WriteHeader(kMax32, size + 9), Success);

    const Bytes bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), size + 9);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 20),
              Atom("ftyp", {Text("mp42"), U32({1}), Text("mp42")}));
    // The payload of 0xFFFFFFFF bytes and its 16-byte header make 0x10000000F, too much for 32
    // bits. The short size field therefore holds 1, and the 64-bit size follows the type.
    EXPECT_EQ(Bytes(bytes.end() - 25, bytes.end()),
              Join({Atom("free", {{0}}), U32({1}), Text("mdat"), U64({0x10000000F})}));

    file.Close();
    EXPECT_EQ(writer.WriteVideoSample(ByteCursor::ForReading(bytes), 1), MovieResult{0x20004});
}

TEST_F(StreamingWriterTest, ClosesOnlyWhenThePayloadIsWhole) {
    const Bytes sample = Text("abcdefghij");
    for (const size_t written : {0, 1, 2}) {
        ASSERT_EQ(file.OpenWrite(path, WriteMode::CreateAlways), FileResult::Success);
        CGIBinWriter writer(nullptr, &file);
        OpenWithVideo(writer);
        // Two samples of 10 bytes are promised, so the payload of 20 is whole after the second
        // write. Close must fail after none or one.
        ASSERT_EQ(writer.RecordVideoSample(0, 10, 1, 0), MovieResult::Success);
        ASSERT_EQ(writer.RecordVideoSample(10, 10, 1, 0), MovieResult::Success);
        ASSERT_EQ(writer.ApplyTrim(0, 0), MovieResult::Success);
        ASSERT_EQ(writer.WriteHeader(20, *writer.GetHeaderSize() + 9), MovieResult::Success);
        for (size_t i = 0; i < written; ++i) {
            ASSERT_EQ(writer.WriteVideoSample(ByteCursor::ForReading(sample), 1),
                      MovieResult::Success);
        }
        EXPECT_EQ(writer.Close(), written == 2 ? MovieResult::Success : MovieResult{0x20004})
            << written;
        file.Close();
    }
}

TEST_F(StreamingWriterTest, RecordsSamplesWhereTheyLand) {
    using enum MovieResult;
    QuickTimeFilePropertyWriter writer;
    writer.output.SetSink(&file);
    OpenWithVideo(writer);
    writer.hasSound = true;
    ASSERT_TRUE(writer.movie.AddSoundTrack({.sampleRate = 8000, .format = "sowt"_cc}));
    ASSERT_TRUE(writer.movie.AddSoundTrack({.sampleRate = 8000, .format = "mp4a"_cc}));
    ASSERT_EQ(writer.AddTimecodeTrack({30, 1, 30}), Success);
    ASSERT_EQ(writer.AddMetadataTrack(1000, 500), Success);

    const Bytes bytes = Text("abcdefgh");
    // The cursor is const, so each write below takes the same 8 bytes from its start.
    const ByteCursor data = ByteCursor::ForReading(bytes);
    EXPECT_EQ(writer.WriteTimecodeSample({.seconds = 1}), Success);
    EXPECT_EQ(writer.WriteTimecodeSample({}), WriteError);
    EXPECT_EQ(writer.WriteVideoSample(data, 1), Success);
    EXPECT_EQ(writer.WriteSoundSamples(data, 0, 2), Success);
    EXPECT_EQ(writer.WriteSoundSampleList(data, 1, 1024), Success);
    EXPECT_EQ(writer.WriteMetadataSample(data, 0), Success);

    // One second at 30 frames makes the timecode sample the number 30, in 4 bytes. The four writes
    // after it take 8 bytes each and so start at 4, 12, 20 and 28. Sound frame 1 is one 4-byte
    // frame past 12, at 16.
    EXPECT_EQ(ReadFile(path), Join({U32({30}), bytes, bytes, bytes, bytes}));
    EXPECT_THAT(*writer.movie.LocateVideoSample(0, 0), FieldsAre(4, 8));
    EXPECT_THAT(*writer.movie.Tracks[1].Media.MediaInformation->LocateSoundFrame(1),
                FieldsAre(16, 4));
    EXPECT_THAT(*writer.movie.LocateSoundSample(1, 0), FieldsAre(20, 8));
    EXPECT_THAT(*writer.movie.LocateMetadataSample(0, 0), FieldsAre(28, 8));
}

TEST(TimecodeSettings, CountsFrames) {
    const struct {
        TimecodeSettings timecode;
        uint32_t rate, plain, dropped;
    } cases[] = {
        {{1, 0, 0, 0}, 30, 108000, 107892},
        {{0, 1, 0, 2}, 30, 1802, 1800},
        {{0, 10, 0, 0}, 30, 18000, 17982},
        {{1, 1, 0, 4}, 60, 219604, 219384},
    };
    // Drop-frame counting skips two numbers in each minute except every tenth, or four at 60
    // frames a second. Ten minutes lose 9 times 2 = 18, and 61 minutes at 60 lose 55 times 4 =
    // 220. The binding is a copy, so the flag can be set on it.
    for (auto [timecode, rate, plain, dropped] : cases) {
        EXPECT_EQ(timecode.CountFrames(rate), plain);
        timecode.flags = TimecodeSettings::kDropFrame;
        EXPECT_EQ(timecode.CountFrames(rate), dropped);
    }
}

}  // namespace
}  // namespace ZARN::Movie
