/*
 * Builds small sample tables in memory, parses them into a media information atom through MediaOf,
 * and checks what the atom says of a sample's place, time and format. Samples, chunks and sound
 * frames are numbered from zero in the calls, while the chunk numbers inside an stsc table start
 * at one. One test reads a whole movie with four tracks instead. Errors come back inside the
 * answers as an AtomResult, so a test asks for Error() where no value is due.
 */
#include <gmock/gmock.h>

#include "parsed.h"
#include "support/movie_bytes/camera_movie.h"

namespace ZARN::Movie {
namespace {

using namespace Testing;
using enum AtomResult;
using testing::ElementsAre;
using testing::FieldsAre;

// Chunks 1 and 2 hold three samples each and chunk 3 holds one, seven in all. The stts rows give
// three samples of 100 ticks and four of 50, which end at 500.
Bytes SevenSamples() {
    return Join({Table("stsc", 3, {1, 3, 1, 3, 1, 1}), Table("stco", 1, {1000, 2000, 3000}),
                 SizeTable({10, 20, 30, 40, 50, 60, 70}), Table("stts", 2, {3, 100, 4, 50})});
}

TEST(Lookup, FindsSamplesByIndexAndByTime) {
    const auto video = MediaOf({.tables = SevenSamples()});
    // An offset is the chunk's start plus the sizes before the sample in that chunk: sample 5 lies
    // at 2000 + 40 + 50 = 2090.
    const SampleLocation expected[] = {{1000, 10}, {1010, 20}, {1030, 30}, {2000, 40},
                                       {2040, 50}, {2090, 60}, {3000, 70}};
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(*video->LocateSample(i), expected[i]);
    EXPECT_EQ(video->LocateSample(7).Error(), NotFound);
    // The chunk's offset, its bytes (40 + 50 + 60), the sample's offset within it, and the
    // sample's size.
    EXPECT_THAT(*video->LocateSampleInChunk(4), FieldsAre(2000, 150, 40, 50));

    // A sample covers its start but not its end. Time 500, the end of the media, answers 7, one
    // past the last sample; that index has no location, so LocateSampleAtTime(500) fails.
    for (const auto& [time, sample] :
         {std::pair{0, 0U}, {299, 2U}, {300, 3U}, {350, 4U}, {500, 7U}}) {
        EXPECT_EQ(video->GetSampleIndexAtTime(time), Answer(sample));
    }
    EXPECT_EQ(video->GetSampleIndexAtTime(501).Error(), NotFound);
    EXPECT_EQ(video->LocateSampleAtTime(500).Error(), NotFound);
    EXPECT_EQ(*video->LocateSampleAtTime(349), expected[3]);
    EXPECT_EQ(*video->GetSampleTime(5), 400U);
    EXPECT_EQ(*video->GetSampleDuration(3), 50U);
    EXPECT_THAT(*video->GetSampleDurationRange(), FieldsAre(50, 100));
}

TEST(Lookup, RejectsTablesThatLeadNowhere) {
    // In turn: no rows, no samples per chunk, first chunk 0, a first chunk past the three that
    // exist, and first chunks that go down.
    for (const std::vector<int64_t>& chunks : std::vector<std::vector<int64_t>>{
             {}, {1, 0, 1}, {0, 9, 1}, {4, 9, 1}, {2, 1, 1, 1, 1, 1}}) {
        // The first of two stsc tables counts; the one in SevenSamples would place sample 1 at
        // 1010.
        const auto video = MediaOf({.tables = Join({Table("stsc", 3, chunks), SevenSamples()})});
        EXPECT_EQ(video->LocateSample(1).Error(), NotFound);
    }
    EXPECT_EQ(MediaOf({.tables = Table("stts", 2, {5, 0})})->GetSampleIndexAtTime(0).Error(),
              NotFound);
}

TEST(Lookup, FindsPcmFramesInEveryVersionOfTheDescription) {
    // Each entry means two channels of 16 bits, so 4 bytes a frame. The last one gives 3 channels
    // up front, which must yield to the 2 in its version 2 fields.
    for (const Bytes& entry :
         {SoundEntry("sowt", 0, 2, 16), SoundEntry("sowt", 1, 2, 16, {U32({1, 2, 4, 2})}),
          SoundEntry("lpcm", 2, 3, 16, {Version2SoundFields(2, 16, false)})}) {
        // The size listed in stsz must not matter, as the frame size comes from the description.
        for (const int64_t listedSize : {1, 4}) {
            const auto sound = MediaOf({
                .kind = "soun",
                .entry = entry,
                .tables = Join({Table("stsc", 3, {1, 1024, 1}), Table("stco", 1, {100, 9000}),
                                FullAtom("stsz", 0, {U32({listedSize, 2048})})}),
            });
            // Frame 1500 is 476 frames into the second chunk, and 476 times 4 is 1904.
            EXPECT_THAT(*sound->LocateSoundFrameInChunk(1500), FieldsAre(9000, 4096, 1904, 4));
            EXPECT_THAT(*sound->LocateSoundFrame(1500), FieldsAre(10904, 4));
            EXPECT_EQ(sound->GetSoundChunkLayout(1)->chunkBytes, 4096U);
            EXPECT_EQ(sound->LocateSoundFrame(2048).Error(), NotFound);
        }
    }
}

TEST(Lookup, FindsSoundPacketsAndWarnsOnceOfEmptyOnes) {
    const auto sound =
        MediaOf({.kind = "soun",
                 .entry = SoundEntry("mp4a", 0, 2, 16),
                 .tables = Join({SizeTable({10, 20, 30, 40, 0, 60}), SevenSamples()})});
    // The shorter size table comes first and so counts. Both calls below pass over the empty
    // packet, yet one warning is all that may appear.
    testing::internal::CaptureStdout();
    EXPECT_THAT(*sound->LocateSoundSample(5), FieldsAre(2040, 60));
    EXPECT_THAT(*sound->GetSoundChunkLayout(1), FieldsAre(2000, 100, ElementsAre(40, 0, 60)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "warning - zero-length audio sample detected (sample 1 in chunk 1)\n");
    EXPECT_EQ(sound->GetSoundChunkLayout(2).Error(), NotFound);
    EXPECT_EQ(sound->LocateSoundFrame(0).Error(), NotApplicable);
}

TEST(Lookup, EachClassAnswersOnlyForItsMedia) {
    MovieAtom movie = Parsed<MovieAtom>(CameraMoov());
    MediaInformationAtom& video = *movie.Tracks[0].Media.MediaInformation;
    MediaInformationAtom& sound = *movie.Tracks[1].Media.MediaInformation;
    MediaInformationAtom& timecode = *movie.Tracks[2].Media.MediaInformation;
    MediaInformationAtom& telemetry = *movie.Tracks[3].Media.MediaInformation;

    EXPECT_THAT(*video.GetColorParameters(), FieldsAre(1, 2, 6));
    EXPECT_THAT(*video.GetPixelAspectRatio(), FieldsAre(4, 3));
    EXPECT_TRUE(*video.IsSyncSample(6));
    EXPECT_FALSE(*video.IsSyncSample(7));
    EXPECT_EQ(video.GetChannelCount().Error(), NotApplicable);

    SA3DAtom layout;
    EXPECT_EQ(sound.CopySoundDescription(layout), Success);
    EXPECT_EQ(layout.Data.size(), 12U);
    EXPECT_EQ(*sound.GetSampleRate(), 48000U << 16);
    EXPECT_EQ(sound.LocateSample(0).Error(), NotApplicable);
    EXPECT_EQ(sound.GetSyncSamples().Error(), Unsupported);
    EXPECT_EQ(sound.SetTimeToSample({}), Unsupported);

    EXPECT_THAT(*timecode.GetTimecodeInfo(), FieldsAre(30, 1, 30, "Reel"));
    EXPECT_THAT(*timecode.LocateFirstSample(), FieldsAre(28, 4, 0, 4));
    EXPECT_EQ(telemetry.GetTimecodeInfo().Error(), InvalidState);
    EXPECT_EQ(telemetry.GetSampleFormat().Error(), NotApplicable);

    // The answer is an index into movie.Tracks. The Locate calls below count within their own kind
    // of track, so video track 1 is not found.
    EXPECT_EQ(*movie.FindTimecodeTrack(), 2U);  // its ID is 9
    EXPECT_THAT(movie.FindMetadataTracksByName("Kavri MET"), ElementsAre(0));
    EXPECT_THAT(*movie.LocateMetadataSample(0, 0), FieldsAre(168, 40));
    EXPECT_THAT(*movie.LocateSoundSample(0, 2), FieldsAre(114, 8));
    EXPECT_EQ(movie.LocateVideoSample(1, 0).Error(), NotFound);
}

TEST(Lookup, TellsTheByteOrderOfSound) {
    const Bytes wave = Atom("wave", {Atom("enda", {U16({0})})});
    const struct {
        Bytes entry;
        Answer<uint16_t> order;
    } cases[] = {
        {SoundEntry("sowt", 0, 2, 16), 1},
        {SoundEntry("mp4a", 0, 2, 16), 2},
        {SoundEntry("lpcm", 0, 2, 16), 1},
        {SoundEntry("in32", 0, 2, 16, {wave}), 0},
        {SoundEntry("in24", 0, 2, 16, {Atom("wave")}), NotApplicable},
        {SoundEntry("fl32", 0, 2, 16, {wave}), NotApplicable},
    };
    // The in32 entry answers with the value in its enda atom; in24 lacks that atom, and fl32 gets
    // no answer even with it.
    for (const auto& [entry, order] : cases) {
        EXPECT_EQ(MediaOf({.kind = "soun", .entry = entry})->GetSoundByteOrder(), order);
    }
}

TEST(Lookup, AppendsToWholeTables) {
    auto video = MediaOf({.tables = Table("stts", 2, {5, 1001})});
    // Ten samples of the same duration lengthen the last row to 15, but the two single samples of
    // 500 stay separate rows.
    EXPECT_EQ(video->AppendTimeToSample({{10, 1001}}), Success);
    EXPECT_EQ(video->AppendTimeToSample({{1, 500}}), Success);
    EXPECT_EQ(video->AppendTimeToSample({{1, 500}}), Success);
    EXPECT_THAT(*video->GetTimeToSample(),
                ElementsAre(FieldsAre(15, 1001), FieldsAre(1, 500), FieldsAre(1, 500)));

    EXPECT_EQ(video->AppendSyncSamples({1}), Missing);
    EXPECT_EQ(video->SetSyncSamples({1, 5}), Success);
    // Sample 5 is already listed, so the whole call is refused and 2 is not added either. New
    // numbers may still fall between old ones, as 3 does next.
    EXPECT_EQ(video->AppendSyncSamples({2, 5}), InvalidState);
    EXPECT_EQ(video->AppendSyncSamples({3, 9}), Success);
    EXPECT_THAT(*video->GetSyncSamples(), ElementsAre(1, 3, 5, 9));
}

}  // namespace
}  // namespace ZARN::Movie
