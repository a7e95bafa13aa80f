/*
 * Builds movies through the Add calls of MovieAtom and checks the resulting tables, often after
 * writing the movie out and parsing it again, so that the stored form is tested as well as the one
 * in memory. Tracks come first, then samples, which are addressed by an index that counts within
 * one kind of track, and last the edit lists, which are computed from the durations added so far.
 * Refused calls are checked for their result and, in places, for leaving the tables as they were.
 */
#include <gmock/gmock.h>

#include "parsed.h"
#include "support/movie_bytes/camera_movie.h"

namespace ZARN::Movie {
namespace {

using enum AtomResult;
using testing::ElementsAre;
using testing::FieldsAre;
using Sizes = std::vector<uint32_t>;

const VideoTrackSettings kVideo = {
    .width = 1920, .height = 1080, .pixelAspect = {4, 3}, .format = "avc1"_cc};

// The result refers into the track, so the movie must outlive it. A missing edit list makes
// value() throw instead of reading nothing.
const EditListAtom::Table& EditsOf(const TrackAtom& track) {
    return track.Edit.value().EditList.value().Entries();
}

TEST(Building, AddsTracksAndRefusesThoseThatCannotBe) {
    MovieAtom movie;
    // The same empty settings give NotFound here, while there is no track at all, and
    // NotApplicable below, once a timecode track exists.
    EXPECT_EQ(movie.AddTimecodeTrack({}), NotFound);
    EXPECT_EQ(movie.AddVideoTrack({.width = 2, .height = 2, .pixelAspect = {1, 0}}).Error(),
              NotFound);
    // Stretched by 2:1 the width would be 80000, more than the 65535 that the whole part of a
    // 16.16 field can hold.
    EXPECT_EQ(movie.AddVideoTrack({.width = 40000, .height = 2, .pixelAspect = {2, 1}}).Error(),
              NotFound);
    EXPECT_EQ(movie.AddSoundTrack({.format = "ulaw"_cc}).Error(), NotFound);

    EXPECT_EQ(movie.AddVideoTrack(kVideo), Answer(0U));
    EXPECT_EQ(movie.AddSoundTrack({2, 3, 24, 44100, "in24"_cc, ByteOrder::Big}), Answer(0U));
    // Video and sound are numbered apart, so the second video track is 1 although it is the third
    // track of the movie.
    EXPECT_EQ(movie.AddVideoTrack(kVideo), Answer(1U));
    EXPECT_EQ(movie.AddMetadataTrack("Kavri MET"), Success);
    EXPECT_EQ(movie.AddMetadataTrack("MET"), NotFound);
    EXPECT_EQ(movie.AddTimecodeTrack({30000, 1001, 30, 1920, 16, 1064}), Success);
    EXPECT_EQ(movie.AddTimecodeTrack({}), NotApplicable);

    const MovieAtom read = Parsed<MovieAtom>(Serialize(movie));
    // Five tracks were added, and the refused ones used up no number.
    EXPECT_EQ(read.MovieHeader.NextTrackNumber, 6U);
    // The header holds the displayed width, 1920 * 4 / 3 = 2560, in 16.16 form.
    EXPECT_EQ(read.Tracks[0].TrackHeader.Width, 2560U << 16);
    const MediaInformationAtom& sound = *read.Tracks[1].Media.MediaInformation;
    EXPECT_EQ(sound.HandlerReference.value().ComponentSubtype, kSoundMedia);
    EXPECT_EQ(*sound.GetVersion1BytesPerFrame(), 6U);
    EXPECT_EQ(*sound.GetSoundByteOrder(), 2);
    const TrackHeaderAtom& timecode = read.Tracks.at(*read.FindTimecodeTrack()).TrackHeader;
    EXPECT_EQ(timecode.Flags.back(), 0x0E);
    // The vertical shift in 16.16 form: a strip 16 high at 1064 ends at 1080, the height of the
    // picture.
    EXPECT_EQ(timecode.Matrix[7], 1064 << 16);
}

TEST(Building, KeepsTablesCompactAndInStep) {
    MovieAtom movie;
    ASSERT_TRUE(movie.AddVideoTrack(kVideo));
    const SampleTableAtom& table = *movie.Tracks[0].SampleTable();

    EXPECT_EQ(movie.AddVideoSample(0, 10, Sizes{100, 100}, 5), Success);
    EXPECT_EQ(movie.AddVideoSample(0, 300, Sizes{100, 100}, 5), Success);
    // One empty size refuses the whole call. The valid 7 before it must not be stored either, or
    // the common size of 100 would be lost.
    EXPECT_EQ(movie.AddVideoSample(0, 600, Sizes{7, 0}, 5), InvalidState);
    EXPECT_EQ(table.SampleSizes.SampleSize(), 100U);
    EXPECT_EQ(table.ChunkOffsets.Type, "stco"_cc);

    EXPECT_EQ(movie.AddVideoSample(0, kMax32 + 1, Sizes{50}, 6), Success);
    // A single differing size turns the common size into a full list, in which the four earlier
    // samples have to appear as well.
    EXPECT_THAT(table.SampleSizes.Entries(), ElementsAre(100, 100, 100, 100, 50));
    // Chunks count from 1: chunks 1 and 2 share a run of two samples each, and chunk 3 starts a
    // run of one.
    EXPECT_THAT(table.SampleToChunk.Entries(), ElementsAre(FieldsAre(1, 2, 1), FieldsAre(3, 1, 1)));
    EXPECT_THAT(table.TimeToSample->Entries(), ElementsAre(FieldsAre(4, 5), FieldsAre(1, 6)));
    // The offset needs more than 32 bits and must survive being written. Index 4 is the fifth
    // sample.
    EXPECT_THAT(*Parsed<MovieAtom>(Serialize(movie)).LocateVideoSample(0, 4),
                FieldsAre(kMax32 + 1, 50));
}

TEST(Building, TakesAnEmptyFirstSoundSample) {
    MovieAtom movie;
    ASSERT_TRUE(movie.AddSoundTrack({.sampleRate = 48000, .format = "mp4a"_cc}));
    // In the stored size table a common size of 0 means that a list follows, so a first sample of
    // 0 bytes cannot be kept as a common size.
    EXPECT_EQ(movie.AddSoundSamples(0, 10, Sizes{0, 9}, 1024), Success);
    EXPECT_THAT(Parsed<MovieAtom>(Serialize(movie)).Tracks[0].SampleTable()->SampleSizes.Entries(),
                ElementsAre(0, 9));
}

TEST(Building, GoesOnFromTheLastChunkOfAParsedTrack) {
    const MovieAtom parsed = Parsed<MovieAtom>(Testing::CameraMoov());
    MovieAtom movie = parsed;
    EXPECT_EQ(movie.AddVideoSample(0, 5000, Sizes{3, 4}, 1), Success);
    // The parsed track ends at sample 10, so the new chunk holds samples 11 and 12, and the latter
    // starts 3 bytes into it.
    EXPECT_THAT(*movie.LocateVideoSample(0, 12), FieldsAre(5003, 4));
    EXPECT_EQ(movie.LocateVideoSample(0, 10), parsed.LocateVideoSample(0, 10));
}

TEST(Building, SetsTheTimeRangeFromTheSumOfTheDurations) {
    // Each entry is a duration in the movie's scale of 600 and a start in the track's own scale.
    // Sound lasts 96000 * 1024 / 48000 = 2048 seconds, thus 1,228,800, and telemetry 3 seconds,
    // thus 1800. A start of 0.5 is 300, 24000 or 500 ticks. With a duration of 0, that start
    // shortens only the video entry; a duration of 2 gives 1200 for all three.
    const struct {
        double start, duration;
        EditListTableEntry video, sound, telemetry;
    } cases[] = {
        {0, 0, {6'000'000'600, 0}, {1'228'800, 0}, {1800, 0}},
        {0.5, 0, {6'000'000'300, 300}, {1'228'800, 24000}, {1800, 500}},
        {0.5, 2, {1200, 300}, {1200, 24000}, {1200, 500}},
    };
    for (const auto& [start, duration, video, sound, telemetry] : cases) {
        MovieAtom movie;
        ASSERT_TRUE(movie.AddVideoTrack(kVideo));
        ASSERT_TRUE(movie.AddSoundTrack({.sampleRate = 48000, .format = "sowt"_cc}));
        ASSERT_TRUE(movie.AddSoundTrack({.sampleRate = 48000, .format = "sowt"_cc}));
        ASSERT_EQ(movie.AddMetadataTrack("data"), Success);
        // Two such samples already exceed 32 bits, so the durations must be summed in a wider
        // type.
        ASSERT_EQ(movie.AddVideoSample(0, 0, Sizes{1, 1}, 3'000'000'000), Success);
        ASSERT_EQ(movie.AddVideoSample(0, 0, Sizes{1}, 600), Success);
        ASSERT_EQ(movie.AddSoundFrames(1, 0, 96000 * 1024), Success);
        ASSERT_EQ(movie.AddMetadataSample(0, 0, 1, 1000), Success);
        ASSERT_EQ(movie.AddMetadataSample(0, 0, 1, 2000), Success);

        EXPECT_EQ(movie.SetVideoEditLists(600, start, duration), Success);
        EXPECT_EQ(movie.SetSoundTimeRange(start, duration), Success);
        EXPECT_EQ(movie.SetMetadataEditList(0, 1000, start, duration), Success);
        // Four tracks were added. The sound track that never received frames is gone, and the
        // filled one has moved up to index 1.
        ASSERT_EQ(movie.Tracks.size(), 3U);
        EXPECT_THAT(EditsOf(movie.Tracks[0]), ElementsAre(video));
        EXPECT_THAT(EditsOf(movie.Tracks[1]), ElementsAre(sound));
        EXPECT_THAT(EditsOf(movie.Tracks[2]), ElementsAre(telemetry));
        EXPECT_EQ(movie.MovieHeader.Duration, video.TrackDuration);
        EXPECT_EQ(movie.Tracks[0].Media.MediaHeader.Duration, 6'000'000'600U);
        EXPECT_EQ(movie.SetVideoEditLists(600, start, duration), Unavailable);
        // A range can be set once; the refused second call must leave the first edit in place.
        EXPECT_EQ(movie.SetSoundTimeRange(9, 9), Unavailable);
        EXPECT_THAT(EditsOf(movie.Tracks[1]), ElementsAre(sound));
    }
}

TEST(Building, ShowsEachVideoTrackToItsLastPictureInItsOwnTimeScale) {
    MovieAtom movie;
    for (uint32_t n = 0; n < 2; ++n) {
        ASSERT_TRUE(movie.AddVideoTrack(kVideo));
        ASSERT_EQ(movie.AddVideoSample(n, 0, Sizes{1, 1, 1}, 10), Success);
    }
    movie.Tracks[0].Media.MediaHeader.TimeScale = 50;
    ASSERT_EQ(movie.Tracks[1].Media.MediaInformation->SetCompositionOffsets({{3, 20}}), Success);

    // The start of 0.198 rounds to 10 ticks at scale 50 and to 20 at scale 100. Track 0 has 30 -
    // 10 = 20 ticks left, which are 40 in the movie's scale. In track 1 the offset of 20 moves the
    // end of the last picture to 50, leaving 30.
    ASSERT_EQ(movie.SetVideoEditLists(100, 0.198, 0), Success);
    EXPECT_THAT(EditsOf(movie.Tracks[0]), ElementsAre(EditListTableEntry{40, 10}));
    EXPECT_THAT(EditsOf(movie.Tracks[1]), ElementsAre(EditListTableEntry{30, 20}));
    EXPECT_EQ(movie.MovieHeader.Duration, 31U);
}

TEST(Building, StatesNoSampleRateThatDoesNotFit) {
    MovieAtom movie;
    ASSERT_TRUE(movie.AddSoundTrack({.sampleRate = 96000, .format = "sowt"_cc}));
    // The rate field is 16.16 and ends below 65536, so it states 0 and the media time scale alone
    // carries 96000.
    EXPECT_EQ(movie.Tracks[0].Media.MediaInformation->GetSampleRate(), Answer(0U));
    EXPECT_EQ(movie.Tracks[0].Media.MediaHeader.TimeScale, 96000U);
}

}  // namespace
}  // namespace ZARN::Movie
