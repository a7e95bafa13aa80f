/*
 * Runs RemuxMovie on made-up recordings and checks which samples, edits, tables and metadata
 * arrive in the output. Sample contents are derived from their kind and number, so a copied range
 * is verified by building the same range again. The fixture's Remux wraps the call and keeps its
 * progress reports and printed text for the test to look at. Results are read back with Demuxer
 * for samples and with ReadMovieHeader for the atoms themselves. The later tests damage single
 * fields of a good movie and check that a loss ends in an error code.
 */
#include "movie/remux/remux.h"

#include <cmath>

#include <gmock/gmock.h>

#include "movie/mux/demuxer.h"
#include "movie/mux/muxer.h"
#include "support/mediainfo/mediainfo.h"
#include "support/movie_bytes/camera_movie.h"
#include "support/movie_bytes/movie_bytes.h"
#include "support/scratch_directory.h"
#include "support/special_files.h"
#include "support/streamed_movie/streamed_movie.h"

namespace ZARN::Movie {
namespace {

using namespace Testing;
using enum RemuxCarry;
using enum RemuxFlags;
using std::filesystem::path;
using testing::ElementsAre;
using testing::FieldsAre;

/// All the bytes of the samples of the `n`-th track of a kind.
Bytes SamplesOf(const path& file, FourCC kind, size_t n = 0) {
    const Demuxer demuxer(file);
    Bytes all;
    for (const DemuxedTrack& track : demuxer.Tracks()) {
        // n is counted down only on tracks of the right kind. At the match it wraps round to a
        // huge number, so no later track is taken as well. Without a match the result is empty.
        if (track.format.handlerType != kind || n-- != 0) continue;
        for (const DemuxedSample& sample : track.samples) {
            const Bytes bytes = demuxer.ReadSample(sample);
            all.insert(all.end(), bytes.begin(), bytes.end());
        }
    }
    return all;
}

// `last` is included.
Bytes MadeUpSamples(FourCC kind, uint32_t first, uint32_t last) {
    Bytes all;
    for (uint32_t i = first; i <= last; ++i) all = Join({all, MadeUpSample(kind, i)});
    return all;
}

const EditListAtom::Table& EditsOf(const MovieAtom& movie, FourCC kind) {
    // The reference points into `movie`, which must outlive it. A track without an edit list makes
    // value() throw.
    return movie.FindTrack(kind, 0)->Edit.value().EditList.value().Entries();
}

/// Three seconds at 30000/1001 in groups of I P B B P B B P B B, each sample made up from the
/// number of its frame; with `pcm`, also AAC, that sound and telemetry.
void WriteRecording(const path& file, const std::optional<PcmTrackOptions>& pcm) {
    constexpr std::array kOrder = {0, 3, 1, 2, 6, 4, 5, 9, 7, 8};
    Muxer muxer(file);
    // Tracks are numbered in the order they are added, and the calls below rely on that: 0 is the
    // video, 1 AAC, 2 PCM and 3 telemetry.
    muxer.AddTrack(
        VideoTrackFormat({"avc1"_cc, 64, 48, 30000, 1001, {1, 77, 0, 30, 0xFF, 0xE0, 0}}));
    for (uint32_t i = 0; i < 90; ++i) {
        const uint32_t frame = i / 10 * 10 + kOrder[i % 10];
        // Samples are written in decoding order, but number and time are those of the frame on
        // screen: the second sample is frame 3 at 3003.
        muxer.WriteSample(0, MadeUpSample(kVideoMedia, frame), {frame * 1001, 1001, i % 10 == 0});
    }
    if (pcm) {
        muxer.AddTrack(AacTrackFormat(48000, 2, Bytes{0x11, 0x90}));
        muxer.AddTrack(PcmTrackFormat(*pcm));
        muxer.AddTrack(TelemetryTrackFormat(1000));
        // 144 blocks of 1001 PCM frames last 3.003 s, as do 90 video frames and three telemetry
        // samples of 1001 ms. AAC starts one packet early, at -1024.
        for (int i = 0; i < 144; ++i) {
            Bytes frames(1001 * PcmTrackFormat(*pcm).pcmFrameSize);
            // 251 is prime, so the pattern does not line up with the size of a frame, and bytes
            // moved by whole frames show up.
            for (size_t j = 0; j < frames.size(); ++j)
                frames[j] = static_cast<uint8_t>(i + j % 251);
            muxer.WriteSample(1, MadeUpSample(kSoundMedia, i), {(i - 1) * 1024, 1024});
            muxer.WriteSample(2, frames, {});
            if (i % 48 == 0)
                muxer.WriteSample(3, MadeUpSample(kMetadataMedia, i), {i / 48 * 1001, 1001});
        }
    }
    muxer.Finish();
}

class RemuxTest : public testing::Test {
protected:
    // The defaults copy the whole movie with its telemetry and all its sound, so a test names only
    // what it changes.
    struct Options {
        std::set<RemuxCarry> carry = {Telemetry};
        double start = 0;
        double duration = kRemuxToEnd;
        double metadataStart = 0;
        RemuxFlags flags = Unfiltered;
    };

    MovieResult Remux(const path& av, const path& metadata, const path& to,
                      const Options& options) {
        progress.clear();
        const auto note = [&](const std::string&, double copied, double total) {
            progress.emplace_back(copied, total);
        };
        // Only one capture can be active at a time, so it has to be ended before the next call.
        // RemuxMovie is expected to report failure through its result, not by throwing.
        testing::internal::CaptureStdout();
        const MovieResult result =
            RemuxMovie(av, metadata, to, options.carry, options.start, options.duration, note,
                       options.metadataStart, options.flags);
        printed = testing::internal::GetCapturedStdout();
        return result;
    }

    MovieResult Remux(const Options& options) { return Remux(source, source, output, options); }

    // Declared before the two paths that are built from it.
    ScratchDirectory directory;
    path source = directory / "source.mp4";
    path output = directory / "output.mp4";
    std::string printed;
    std::vector<std::pair<double, double>> progress;
};

TEST_F(RemuxTest, JoinsAnExportWithTheSpatialSoundAndTelemetryOfItsSource) {
    const path exported = directory / "export.tmp";
    WriteRecording(exported, std::nullopt);
    for (const FourCC format : {"in32"_cc, "sowt"_cc}) {
        // The source has AAC as its first sound track and PCM as its second. Only the second may
        // arrive, which is why sound 0 of the output is compared with sound 1 of the source.
        WriteRecording(source, {{format, 48000, 4, true, Bytes(28)}});
        ASSERT_EQ(Remux(exported, source, output, {.flags = KeepSpatialSound | Unfiltered}),
                  MovieResult::Success);

        const Demuxer result(output);
        ASSERT_EQ(result.Tracks().size(), 3U);
        EXPECT_TRUE(result.Tracks()[1].isSpatial);
        EXPECT_EQ(result.Tracks()[0].samples[0].presentationTime, 0);
        EXPECT_EQ(result.Tracks()[0].duration, 90 * 1001);
        EXPECT_EQ(result.Tracks()[1].editOffset, 0);
        EXPECT_TRUE(SamplesOf(output, kVideoMedia) == SamplesOf(exported, kVideoMedia));
        EXPECT_TRUE(SamplesOf(output, kSoundMedia) == SamplesOf(source, kSoundMedia, 1));
        EXPECT_TRUE(SamplesOf(output, kMetadataMedia) == SamplesOf(source, kMetadataMedia));

        const Bytes bytes = ReadFile(output);
        std::vector<FourCC> atoms;
        for (AtomWalk walk(ByteCursor::ForReading(bytes)); walk.Next();)
            atoms.push_back(walk.Type());
        // The index stands in front of the media, with a free atom in between.
        EXPECT_THAT(atoms, ElementsAre("ftyp"_cc, "moov"_cc, "free"_cc, "mdat"_cc));

        const MediaInfo info(output);
        EXPECT_EQ(info.Get("Video", "FrameCount"), "90");
        EXPECT_EQ(info.Get("Video", "Duration"), "3003");
        EXPECT_EQ(info.Count("Audio"), 1U);
        EXPECT_EQ(info.Get("Audio", "Format"), "PCM");
        EXPECT_EQ(info.Get("Audio", "SamplingCount"), "144144");
        EXPECT_EQ(info.Get("Audio", "BitDepth"), format == "in32"_cc ? "32" : "16");

        // Progress counts samples, and for PCM frames of sound. The first report comes after about
        // half a second, with 15 frames of video and 24000 of sound; 3.003 s make six such steps
        // and a short seventh. The total is 90 + 144144 + 3 = 144237.
        ASSERT_EQ(progress.size(), 7U);
        EXPECT_THAT(progress.front(), FieldsAre(15 + 24000, 90 + 144144 + 3));
        EXPECT_THAT(progress.back(), FieldsAre(144237, 144237));
    }
}

TEST_F(RemuxTest, FiltersSound) {
    WriteRecording(source, {{"twos"_cc, 48000, 1, false, Bytes(28)}});
    // The PCM has a single channel and is still sorted with the spatial sound, while AAC counts as
    // plain.
    const struct {
        RemuxFlags flags;
        std::vector<TrackCodec> kept;
    } cases[] = {
        {Unfiltered, {TrackCodec::Aac, TrackCodec::Pcm}},
        {KeepAllSound, {TrackCodec::Aac, TrackCodec::Pcm}},
        {KeepPlainSound, {TrackCodec::Aac}},
        {KeepSpatialSound, {TrackCodec::Pcm}},
    };
    for (const auto& [flags, kept] : cases) {
        // An empty set would be refused as a bad argument, so the set holds a value that does not
        // ask for telemetry. The telemetry of the source must then be missing from the result too.
        ASSERT_EQ(Remux({.carry = {RemuxCarry{7}}, .flags = flags}), MovieResult::Success);
        const Demuxer result(output);
        std::vector<TrackCodec> codecs;
        for (const DemuxedTrack& track : std::span(result.Tracks()).subspan(1))
            codecs.push_back(track.codec);
        EXPECT_EQ(codecs, kept);
    }
}

TEST_F(RemuxTest, CutsEverythingToTheRange) {
    // Nine 32-bit values, 36 bytes. The first three are times and have to move with the range; the
    // other six must stay as they are.
    const auto highlight = [](int64_t time) {
        return U32({time, time - 2000, time + 10, 4, 5, 6, 7, 8, 9});
    };
    // STRM counts the bytes of the list and DEVC those of STRM with the entry behind it, so
    // removing highlights changes three headers. The entry behind must move forward unharmed. \x24
    // is 36, the size of one highlight.
    const auto telemetry = [](int64_t count, const Bytes& highlights) {
        const Bytes behind = Join({Text("NEXTL\4"), U16({1}), U32({77})});
        const Bytes list = Join({Text("HLMT?\x24"), U16({count}), highlights});
        const Bytes stream = Join({Text("STRM"), U16({1, std::ssize(list)}), list, behind});
        return Join({Text("DEVC"), U16({1, std::ssize(stream)}), stream});
    };
    UserDataAtom userData;
    userData.KeymarkTags.emplace().Count = 3;
    userData.KeymarkTags->Tags = {5000, 12000, 30000};
    userData.KTLM.emplace(
        telemetry(3, Join({highlight(5000), highlight(12000), highlight(30000)})));
    WriteStreamedMovie(
        source,
        {.aacPackets = 938, .timecode = {{.hours = 1, .reelName = "A1"}}, .userData = userData});

    // The range runs from 10.2 to 15.15 s. Video begins at the sync sample 300, before frame 306,
    // and ends with frame 454, which is on screen at 15.15. Sound covers the copied video, from 10
    // s on: 480000 / 1024 = 468.75, so packet 468 is the first. Telemetry samples last a second,
    // which makes 10 to 15.
    ASSERT_EQ(Remux({{Telemetry, UserData, Timecode}, 10.2, 4.95}), MovieResult::Success);
    EXPECT_EQ(SamplesOf(output, kVideoMedia), MadeUpSamples(kVideoMedia, 300, 454));
    EXPECT_EQ(SamplesOf(output, kSoundMedia), MadeUpSamples(kSoundMedia, 468, 710));
    EXPECT_EQ(SamplesOf(output, kMetadataMedia), MadeUpSamples(kMetadataMedia, 10, 15));
    // One hour at 30 frames per second is 108000, and 10.2 s more are 306 frames.
    EXPECT_EQ(SamplesOf(output, kTimecodeMedia), U32({108306}));

    const MovieAtom movie = ReadMovieHeader(output).movie;
    // 4.95 s are 148.5 frames, cut to 148, and the edit skips the 6 frames between 300 and 306.
    EXPECT_THAT(EditsOf(movie, kVideoMedia), ElementsAre(FieldsAre(148, 6, 0x10000)));
    // In samples of sound: 10.2 s is 489600 and the first packet copied starts at 479232, so 10368
    // samples, or 0.216 s, are skipped.
    EXPECT_EQ(EditsOf(movie, kSoundMedia).at(0).MediaTime, 489600 - 468 * 1024);
    EXPECT_EQ(EditsOf(movie, kMetadataMedia).at(0).MediaTime, 200);
    // Counted from 1 within the output, so source frame 300 is sample 1 and frame 330 is sample
    // 31.
    EXPECT_THAT(movie.Tracks[0].SampleTable()->SyncSamples->Entries(),
                ElementsAre(1, 31, 61, 91, 121, 151));
    EXPECT_EQ(movie.Tracks[0].Media.HandlerReference->PlainName(), "Kavri HD");
    EXPECT_EQ(movie.Tracks[1].TrackHeader.CreationTime, 1010U);
    EXPECT_EQ(movie.UserData->KeymarkTags->Count, 1U);
    // 12000 ms less the start of 10200. The marks at 5000 and 30000 lie outside.
    EXPECT_EQ(movie.UserData->KeymarkTags->Tags[0], 1800U);
    // The second time would be 10000 - 10200 and is held at 0; the third is 12010 - 10200 = 1810.
    // The two highlights removed leave 72 zero bytes, so the data keeps its length.
    EXPECT_EQ(movie.UserData->KTLM->Data,
              Join({telemetry(1, U32({1800, 0, 1810, 4, 5, 6, 7, 8, 9})), Bytes(72)}));

    // The whole text is compared, spaces included. The end index is the first one not copied, as
    // in 300 to 455 for 155 frames, and the last column is the time that the edit skips.
    EXPECT_EQ(
        printed,
        "                            ------- seconds -------   ----- index -----   -- EditList --\n"
        "                 output     start     end  duration   start   end   dur   source    dest\n"
        "----------------------------------------------------------------------------------------\n"
        "source media                0.000   20.000   20.000\n"
        "video requested trim       10.200   15.150    4.950\n"
        "ktlm requested trim        10.200   15.150    4.950\n"
        "video track                10.000   15.167    5.167     300   455   155    0.000   0.200\n"
        "audio track                 9.984   15.168    5.184     468   711   243    0.000   0.216\n"
        "metadata track             10.000   16.000    6.000      10    16     6    0.000   "
        "0.200\n");
}

TEST_F(RemuxTest, ChoosesWhereTheRangeBeginsAndEnds) {
    UserDataAtom rebasing;
    rebasing.Firmware.emplace().FirmwareVersion = "RK5.01.02";
    // The edit is given in frames as duration and media time. With the firmware text of the second
    // case the start moves back to the sync sample at 300 and nothing is hidden. In the third, 100
    // s is cut to the 45 frames left after 555. In the last, frame 60 begins exactly at the end
    // and is copied, but the edit shows 60 frames, 0 to 59; its telemetry starts at 7 s on its
    // own.
    const struct {
        StreamedMovie movie;
        Options options;
        uint32_t firstFrame, lastFrame, firstTelemetry;
        EditListTableEntry edit;
    } cases[] = {
        {{.telemetryMilliseconds = 1700}, {.start = 10.2, .duration = 5}, 270, 456, 6, {150, 36}},
        {{.userData = rebasing}, {.start = 10.2}, 300, 599, 10, {300, 0}},
        {{}, {.start = 18.5, .duration = 100}, 540, 599, 18, {45, 15}},
        {{}, {.duration = 2, .metadataStart = 7}, 0, 60, 7, {60, 0}},
    };
    for (const auto& [movie, options, firstFrame, lastFrame, firstTelemetry, edit] : cases) {
        WriteStreamedMovie(source, movie);
        ASSERT_EQ(Remux(options), MovieResult::Success);
        EXPECT_EQ(SamplesOf(output, kVideoMedia),
                  MadeUpSamples(kVideoMedia, firstFrame, lastFrame));
        // The third byte of the first telemetry sample is checked against that sample's number.
        EXPECT_EQ(SamplesOf(output, kMetadataMedia).at(2), firstTelemetry);
        const MovieAtom result = ReadMovieHeader(output).movie;
        EXPECT_THAT(EditsOf(result, kVideoMedia), ElementsAre(edit));
        // The movie header has to count its duration in the same units as the edit.
        EXPECT_EQ(result.MovieHeader.Duration, edit.TrackDuration);
    }
}

TEST_F(RemuxTest, ShowsEveryFrameOfTheRangeWhenPicturesAreReordered) {
    WriteRecording(source, std::nullopt);
    // Frame 19 is shown after the sync sample of frame 20 is decoded.
    for (const uint32_t first : {0, 13, 19, 20}) {
        constexpr double kFrame = 1001 / 30000.0;
        ASSERT_EQ(Remux({.start = first * kFrame, .duration = 12 * kFrame}), MovieResult::Success);

        const Demuxer result(output);
        const DemuxedTrack& video = result.Tracks().at(0);
        EXPECT_TRUE(video.samples.at(0).isSync);
        EXPECT_EQ(video.duration, 12 * 1001);
        // Keyed by time on screen, which undoes the decoding order. A frame that is missing gives
        // empty bytes and fails the comparison.
        std::map<int64_t, Bytes> shown;
        for (const DemuxedSample& sample : video.samples)
            shown[sample.presentationTime] = result.ReadSample(sample);
        for (uint32_t i = 0; i < 12; ++i)
            EXPECT_EQ(shown[i * 1001], MadeUpSample(kVideoMedia, first + i));
    }
}

TEST_F(RemuxTest, AllowsForTheSourcesEditsAndKeepsTheDurationsOfSound) {
    Muxer muxer(source);
    muxer.AddTrack(VideoTrackFormat({"avc1"_cc, 64, 48, 10, 1, {1}}));
    muxer.AddTrack(AacTrackFormat(1000, 2, Bytes{0x11, 0x90}));
    muxer.AddTrack(TelemetryTrackFormat(10));
    // The first ten frames lie before zero, so sample i is shown at (i - 10) / 10 s. The range
    // from 1 to 2.75 s therefore holds samples 20 to 37; a cut that ignored the edit would begin
    // at 10.
    for (int i = 0; i < 60; ++i) muxer.WriteSample(0, MadeUpSample(kVideoMedia, i), {i - 10, 1});
    // Each packet claims 2500, but the next one starts sooner. The durations expected below are
    // the distances between starts, 2000 and 500, and the claimed 2500 for the last.
    for (const int time : {0, 2000, 2500}) muxer.WriteSample(1, Bytes(9), {time, 2500});
    for (int i = 0; i < 7; ++i) {
        muxer.WriteSample(2, MadeUpSample(kMetadataMedia, i), {10 * (i - 2), 10});
    }
    // The first number is the count. 1500 becomes 500 after the start at 1 s, and 3500 lies beyond
    // the end at 2.75 s.
    muxer.SetUserData("QMRK"_cc, U32({2, 1500, 3500}));
    muxer.Finish();

    ASSERT_EQ(Remux({{Telemetry, UserData}, 1, 1.75}), MovieResult::Success);
    EXPECT_EQ(SamplesOf(output, kVideoMedia), MadeUpSamples(kVideoMedia, 20, 37));
    EXPECT_EQ(SamplesOf(output, kMetadataMedia), MadeUpSamples(kMetadataMedia, 3, 4));
    const MovieAtom movie = ReadMovieHeader(output).movie;
    EXPECT_THAT(movie.UserData->KeymarkTags->TagsInUse(), ElementsAre(500));
    EXPECT_THAT(movie.Tracks[1].SampleTable()->TimeToSample->Entries(),
                ElementsAre(FieldsAre(1, 2000), FieldsAre(1, 500), FieldsAre(1, 2500)));
}

TEST_F(RemuxTest, KeepsColourIndicesThatStandBehindTheVideoDescription) {
    // Stands beside the video entry inside stsd, not in it, although the count announces one
    // entry.
    const Bytes colour = Atom("colr", {Text("nclc"), U16({1, 1, 6, 0})});
    Muxer muxer(source);
    muxer.AddTrack({kVideoMedia, "Video",
                    FullAtom("stsd", 0, {U32({1}), VideoEntry("ODHD", 64, 48, {Bytes(2)}), colour}),
                    30, 64, 48});
    muxer.WriteSample(0, Bytes(20), {0, 1});
    muxer.Finish();

    ASSERT_EQ(Remux({}), MovieResult::Success);
    EXPECT_EQ(Demuxer(output).Tracks().at(0).color, (VideoColor{1, 1, 6}));
    EXPECT_EQ(MediaInfo(output).Get("Video", "colour_primaries"), "BT.709");
}

TEST_F(RemuxTest, CarriesOverWhatEachVideoTrackSaysOfItself) {
    // Both tracks share one mdat behind 20 bytes of file type: 20 + 8 is where the samples of
    // track 1 start, and its four samples of 2 bytes put track 2 at 36.
    const auto track = [](uint32_t id, const Bytes& tables) {
        return Trak({
            .id = id,
            .duration = 4,
            .tables = Join({tables, Table("stts", 2, {4, 1}), Table("stsc", 3, {1, 4, 1}),
                            SizeTable({2, 2, 2, 2}), Table("stco", 1, {20 + 8 * id})}),
            .children = Atom("uuid", {Bytes(20, id)}),
        });
    };
    // The first track has no stss, so each of its samples is a sync sample. Its sdtp has three
    // values for four samples. The second track has sync samples 1 and 4 only.
    Bytes bytes = Join(
        {Ftyp(), Atom("mdat", {Text("aabbccddAABBCCDD")}),
         Moov({track(1, FullAtom("sdtp", 0, {{1, 2, 3}})), track(2, Table("stss", 1, {1, 4}))})});
    // 48 bytes into tkhd is the first value of the matrix; -0x10000 is -1 in 16.16 fixed point and
    // mirrors the picture.
    bytes = Patched(bytes, OffsetOf(bytes, "tkhd", 1) + 48, U32({-0x10000}));
    // 50 bytes into the entry is the compressor name, 32 bytes of which the first is the length.
    // 200 is more than the field can hold, and the copy must still succeed.
    bytes = Patched(bytes, OffsetOf(bytes, "avc1") + 50, Bytes(32, 200));  // an overlong name
    WriteFile(source, bytes);

    ASSERT_EQ(Remux({.start = 1 / 30.0}), MovieResult::Success);
    // The start lies one frame in. Track 1 can begin right there, while track 2 has to go back to
    // its sync sample at the beginning.
    EXPECT_EQ(SamplesOf(output, kVideoMedia, 0), Text("bbccdd"));
    EXPECT_EQ(SamplesOf(output, kVideoMedia, 1), Text("AABBCCDD"));

    const auto [movie, fileType] = ReadMovieHeader(output);
    EXPECT_EQ(fileType.MajorBrand, "mp41"_cc);
    EXPECT_THAT(fileType.CompatibleBrands, ElementsAre("isom"_cc));
    EXPECT_EQ(movie.Tracks[0].Media.HandlerReference->PlainName(), "Handler");
    // The first value went with the first sample, and the value the source lacks is filled with 0.
    EXPECT_THAT(movie.Tracks[0].SampleTable()->SampleDependencies.value().Dependencies,
                ElementsAre(2, 3, 0));
    EXPECT_EQ(movie.Tracks[1].UUID.value().Data, Bytes(20, 2));
    EXPECT_EQ(movie.Tracks[1].TrackHeader.Matrix[0], -0x10000);
}

TEST_F(RemuxTest, FindsRoomForTablesThatHaveARowForEverySample) {
    Muxer muxer(source);
    muxer.AddTrack(AacTrackFormat(48000, 2, Bytes{0x11, 0x90}));
    // The starts 0, 1025, 2048, 3073 give durations that alternate between 1025 and 1023, and the
    // sizes alternate as well. Neither table can join rows, so the index, which stands in front of
    // the media, gets as large as it can for this many samples.
    for (int i = 0; i < 6000; ++i) muxer.WriteSample(0, Bytes(1 + i % 2), {1024 * i + i % 2, 1024});
    muxer.Finish();

    ASSERT_EQ(Remux({}), MovieResult::Success);
    EXPECT_EQ(ReadMovieHeader(output).movie.Tracks[0].SampleTable()->TimeToSample->Entries(),
              ReadMovieHeader(source).movie.Tracks[0].SampleTable()->TimeToSample->Entries());
}

TEST_F(RemuxTest, PlacesAVideoThatWasCutElsewhereByItsTelemetry) {
    UserDataAtom userData;
    userData.KeymarkTags.emplace().Count = 2;
    userData.KeymarkTags->Tags = {1000, 8000};
    WriteStreamedMovie(source, {.timecode = {{.hours = 1}}, .userData = userData});
    // 60 frames, or 2 s, that carry no hint of where in the source they belong; metadataStart
    // supplies it.
    WriteStreamedMovie(directory / "cut", {.frames = 60});

    ASSERT_EQ(Remux(directory / "cut", source, output,
                    {.carry = {Telemetry, UserData, Timecode}, .metadataStart = 7.5}),
              MovieResult::Success);
    // The video covers 7.5 to 9.5 s of the source, which touches the telemetry samples 7, 8 and 9.
    EXPECT_EQ(SamplesOf(output, kMetadataMedia), MadeUpSamples(kMetadataMedia, 7, 9));
    // The hour moves on by seven whole seconds here, not by 7.5.
    EXPECT_EQ(SamplesOf(output, kTimecodeMedia), U32({108000 + 7 * 30}));
    const MovieAtom movie = ReadMovieHeader(output).movie;
    // The creation time moves with the start and is rounded to a second: 1008 for 7.5 s here,
    // against 1010 for 10.2 s in the test of the full cut.
    EXPECT_EQ(movie.MovieHeader.CreationTime, 1008U);
    EXPECT_THAT(movie.UserData->KeymarkTags->TagsInUse(), ElementsAre(500));
}

/// Eight frames of sound and nothing else, of which an edit shows those from `mediaTime` on.
Bytes SoundWithEdit(int64_t mediaTime) {
    // 28 is the file type's 20 bytes plus the mdat header. Eight frames of 4 bytes fill the 32
    // bytes of media.
    const Bytes track = Trak({
        .kind = "soun",
        .timeScale = 48000,
        .duration = 8,
        .entry = SoundEntry("sowt", 0, 2, 16, {}),
        .tables = Join({Table("stts", 2, {8, 1}), FullAtom("stsz", 0, {U32({4, 8})}),
                        Table("stsc", 3, {1, 8, 1}), Table("stco", 1, {28})}),
        .children = Atom("edts", {Table("elst", 3, {8, mediaTime, 0x10000})}),
    });
    return Join({Ftyp(), Atom("mdat", {Bytes(32, 7)}), Moov({track})});
}

TEST_F(RemuxTest, NeverSucceedsWithSamplesMissing) {
    const Bytes movie = CameraMovie();
    const auto patched = [&](std::string_view type, int n, size_t field, const Bytes& value) {
        return Patched(movie, OffsetOf(movie, type, n) + field, value);
    };
    Muxer muxer(directory / "sound");
    muxer.WriteSample(muxer.AddTrack(PcmTrackFormat({})), Bytes(4 * 4800), {});
    muxer.Finish();
    const Bytes sound = ReadFile(directory / "sound");
    // The media header now claims 96000 frames, or 2 s, while the samples last only 0.1 s. A range
    // from 1 s on is therefore valid by the header but holds no sound.
    const Bytes longerSound = Patched(sound, OffsetOf(sound, "mdhd") + 24, U32({96000}));

    // In elst the offset 32 is the media time of the second edit. -1 would mark an empty edit, so
    // -2 has no meaning, and 11 lies behind the media; both must fail. A telemetry track without a
    // time scale is left out instead, and the rest succeeds.
    const struct {
        const char* damage;
        Bytes bytes;
        Options options;
        uint32_t result;
        size_t tracks;
    } cases[] = {
        {"none", movie, {}, 0, 3},
        {"a telemetry track without a time scale", patched("mdhd", 3, 20, U32({0})), {}, 0, 2},
        {"a video edit before the media", patched("elst", 0, 32, U32({-2})), {}, 0x10004, 0},
        {"a video edit past the media", patched("elst", 0, 32, U32({11})), {}, 0x10004, 0},
        {"a sound edit past the media", SoundWithEdit(8), {}, 0x10004, 0},
        {"a sound edit from the start", SoundWithEdit(0), {}, 0, 1},
        {"a range that holds no sound, but telemetry",
         longerSound,
         {.start = 1, .duration = 0.5},
         4,
         0},
    };
    const path recording = directory / "recording";
    WriteRecording(recording, PcmTrackOptions{});
    for (const auto& c : cases) {
        WriteFile(source, c.bytes);
        const bool isSoundOnly = c.bytes == longerSound;
        // The sound-only case takes its metadata from a recording with telemetry at 1 s, so there
        // would be something to write, and the result still has to be an error.
        const MovieResult result =
            Remux(source, isSoundOnly ? recording : source, output, c.options);
        EXPECT_EQ(result, MovieResult{c.result}) << c.damage;
        if (Failed(result)) continue;
        EXPECT_EQ(Demuxer(output).Tracks().size(), c.tracks) << c.damage;
        EXPECT_TRUE(SamplesOf(output, kVideoMedia) == SamplesOf(source, kVideoMedia)) << c.damage;
        EXPECT_TRUE(SamplesOf(output, kSoundMedia) == SamplesOf(source, kSoundMedia)) << c.damage;
    }
}

TEST_F(RemuxTest, CutsAMovieWithoutVideo) {
    Muxer muxer(source);
    // 48000 frames are one second of sound.
    muxer.WriteSample(muxer.AddTrack(PcmTrackFormat({})), Bytes(4 * 48000), {});
    muxer.SetUserData("QMRK"_cc, U32({2, 100, 600}));
    muxer.Finish();

    // Asks for a timecode although the source has none, which is no error. The range of 500 to 750
    // ms holds the mark at 600 but not the one at 100.
    ASSERT_EQ(Remux({{UserData, Timecode}, 0.5, 0.25}), MovieResult::Success);
    EXPECT_EQ(Demuxer(output).Duration().count(), 250'000);
    EXPECT_EQ(ReadMovieHeader(output).movie.UserData->KeymarkTags->Count, 1U);
}

TEST_F(RemuxTest, RefusesBadArgumentsAndNeverOverwritesAnInput) {
    using enum MovieResult;
    WriteStreamedMovie(source, {});
    const Bytes original = ReadFile(source);
    // A second name for the same file, so comparing paths would not reveal that output and input
    // are one.
    std::filesystem::create_hard_link(source, directory / "link");

    EXPECT_EQ(Remux("", "", output, {}), InputUnavailable);
    EXPECT_EQ(Remux(source, directory / "missing", output, {}), InputUnavailable);
    EXPECT_EQ(Remux(source, source, "", {}), OutputUnavailable);
    EXPECT_EQ(Remux(source, source, directory / "no" / "folder", {}), OutputUnavailable);
    EXPECT_EQ(Remux(source, source, directory / "link", {}), OutputUnavailable);
    FileIO input;
    ASSERT_FALSE(Failed(input.OpenRead(source)));
    // Three outputs that must be refused: the input itself under its other name, a file opened
    // only for reading, and one never opened.
    FileIO outputs[3];
    ASSERT_FALSE(Failed(outputs[0].OpenWrite(directory / "link", WriteMode::OpenExisting)));
    WriteFile(output, original);
    ASSERT_FALSE(Failed(outputs[1].OpenRead(output)));  // and the third is closed
    for (FileIO& to : outputs) {
        EXPECT_EQ(
            RemuxMovieFiles(&input, &input, to, {Telemetry}, 0, kRemuxToEnd, {}, 0, Unfiltered),
            OutputUnavailable);
    }
    // A refusal must come before anything is written or the file is cut to length zero.
    EXPECT_EQ(ReadFile(source), original);
    EXPECT_EQ(ReadFile(output), original);

    // NAN is false in every comparison, so a plain check for "less than zero" would let it
    // through. 20 is the length of the source, where nothing is left to copy.
    for (const Options& options : std::vector<Options>{{.carry = {}},
                                                       {.start = -0.001},
                                                       {.start = NAN},
                                                       {.start = 20},
                                                       {.duration = 0},
                                                       {.duration = NAN},
                                                       {.metadataStart = NAN},
                                                       {.flags = RemuxFlags()}}) {
        EXPECT_EQ(Remux(options), BadArgument);
    }
    EXPECT_EQ(Remux(source, source, "/dev/full", {}), MovieResult{0x20004});
    EXPECT_THAT(progress, ElementsAre(FieldsAre(1, 1)));
}

TEST_F(RemuxTest, SaysBeforehandWhetherItCanReadTheMetadataInput) {
    const path exported = directory / "export.tmp";
    WriteRecording(exported, std::nullopt);
    WriteRecording(source, {{"sowt"_cc, 48000, 4, true, Bytes(28)}});
    const Bytes movie = ReadFile(source);
    // CanReadMetadataInput has to agree with what Remux does afterwards, in its result and in its
    // printed message. The damaged movies differ from the good one only in the type of one atom;
    // all lengths stay the same.
    const struct {
        const char* name;
        Bytes bytes;
        bool readable;
    } cases[] = {
        {"a movie", movie, true},
        {"no file type", Patched(movie, 4, Bytes{'f', 'r', 'e', 'e'}), false},
        {"no index", Patched(movie, OffsetOf(movie, "moov", 0) + 4, Bytes{'s', 'k', 'i', 'p'}),
         false},
        {"not a movie", Bytes(64, 'x'), false},
    };
    for (const auto& c : cases) {
        WriteFile(source, c.bytes);
        EXPECT_EQ(CanReadMetadataInput(source), c.readable) << c.name;
        const MovieResult result = Remux(exported, source, output, {.flags = KeepSpatialSound});
        EXPECT_EQ(!Failed(result), c.readable) << c.name;
        EXPECT_EQ(printed.find("Failed to open the metadata input file") == std::string::npos,
                  c.readable)
            << c.name;
    }
    EXPECT_FALSE(CanReadMetadataInput(directory / "missing"));

    // What is not a file is refused as a missing one is, at once.
    const MovieResult missing =
        Remux(exported, directory / "missing", output, {.flags = KeepSpatialSound});
    EXPECT_TRUE(Failed(missing));
    const SpecialFiles special(directory.Path());
    for (const auto& [kind, path] : special.Entries()) {
        EXPECT_FALSE(CanReadMetadataInput(path)) << kind;
        // Compared with the result for a missing file, not with a fixed code, so the two have to
        // stay alike.
        EXPECT_EQ(Remux(exported, path, output, {.flags = KeepSpatialSound}), missing) << kind;
    }
}

TEST_F(RemuxTest, FailsRatherThanLoseATrack) {
    const Bytes movie = CameraMovie();
    const auto patched = [&](std::string_view type, int n, size_t field, const Bytes& value) {
        return Patched(movie, OffsetOf(movie, type, n) + field, value);
    };
    // Sets the time scale of the second track to 0. When the filter drops that track the damage
    // does no harm; when the filter asks for it, the call has to fail and not leave it out.
    const Bytes noSoundTimeScale = patched("mdhd", 1, 20, U32({0}));
    const struct {
        Bytes bytes;
        Options options;
        uint32_t result;
    } cases[] = {
        {movie, {{UserData, Timecode}, 0.2}, 0},  // its sdtp and its sound end earlier
        {noSoundTimeScale, {.flags = KeepPlainSound}, 0},
        {noSoundTimeScale, {.flags = KeepSpatialSound}, 0x10000},
        {patched("stco", 0, 16, U32({99999})), {}, 0x1000A},
        {patched("stco", 1, 12, U32({0})), {}, 0x10001},
        {patched("ctts", 0, 16, U32({2})), {{UserData}, 0.2}, 6},
        {patched("iods", 0, 4, Text("mvex")), {}, 0x10009},
        {Text("not a movie at all"), {}, 0x10001},
    };
    // Each round replaces the source. The last one leaves text that is no movie, which the checks
    // after the loop depend on.
    for (const auto& [bytes, options, result] : cases) {
        WriteFile(source, bytes);
        EXPECT_EQ(Remux(options), MovieResult{result}) << result;
    }
    // Holds only the output of the latest call, since the fixture's Remux replaces the text each
    // time.
    EXPECT_EQ(printed, "Failed to open the audio/video input file \n");

    WriteFile(directory / "good", movie);
    // The same bad source is now the metadata input beside a good video, and the message has to
    // name the other input.
    EXPECT_EQ(Remux(directory / "good", source, output, {}), MovieResult{0x10001});
    EXPECT_EQ(printed, "Failed to open the metadata input file\n");
}

}  // namespace
}  // namespace ZARN::Movie
