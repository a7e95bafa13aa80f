/*
 * Builds small MP4 files byte by byte, opens them with Demuxer and compares the tracks, samples
 * and errors that come out. The fixture puts a file type atom in front of the given moov and
 * writes both to one path, which the tests reuse, so a demuxer is done with before the next file
 * is written. Many chunk offsets are simply 0: where only the tables are examined, the bytes they
 * point at do not matter.
 */
#include "movie/mux/demuxer.h"

#include <gmock/gmock.h>

#include "support/movie_bytes/movie_bytes.h"
#include "support/scratch_directory.h"

namespace ZARN::Movie {
namespace {

using namespace Testing;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::HasSubstr;
using testing::Throws;

/// One sample of 4 bytes that lasts one tick, at the start of the file.
Bytes OneSample() {
    // The second argument of Table is the number of values in a row, so {1, 1} is one row of stts:
    // one sample of duration 1.
    return Join({Table("stts", 2, {1, 1}), Table("stsc", 3, {1, 1, 1}), SizeTable({4}),
                 Table("stco", 1, {0})});
}

class DemuxerTest : public testing::Test {
protected:
    Demuxer Open(const Bytes& moov) {
        WriteFile(path, Join({Ftyp(), moov}));
        return Demuxer(path);
    }

    // Returned by value, because the Demuxer is a temporary that ends with the statement. at(0)
    // throws if the movie came out without tracks.
    DemuxedTrack Read(const ForeignTrack& track) {
        return Open(Moov({Trak(track)})).Tracks().at(0);
    }

    ScratchDirectory directory;
    std::filesystem::path path = directory / "movie.mp4";
};

TEST_F(DemuxerTest, ReadsReorderedSamplesBeyondFourGibibytes) {
    constexpr int64_t kFar = 5'000'000'000;
    // Decoding times are 0, 1001, 2002 and 3003. The ctts rows add 0, 2002, -1001 and -1001, which
    // gives the presentation times 0, 3003, 1001 and 2002 expected below. With two samples to a
    // chunk, the sizes 1, 2, 3 and 1 put the samples at 36, 37, kFar and kFar + 3.
    const Bytes moov = Moov({Trak({
        .timeScale = 30000,
        .entry = VideoEntry(
            "hev1", 64, 48,
            {Atom("hvcC", {{7, 8}}), Atom("colr", {Text("nclx"), U16({9, 16, 6}), {0x80}})}),
        .tables = Join({Table("stts", 2, {4, 1001}), Table("ctts", 2, {1, 0, 1, 2002, 2, -1001}, 1),
                        Table("stss", 1, {1}), Table("stsc", 3, {1, 2, 1}), SizeTable({1, 2, 3, 1}),
                        FullAtom("co64", 0, {U32({2}), U64({36, kFar})})}),
    })});
    Platform::File file;
    ASSERT_FALSE(file.Open(path, Platform::File::Mode::Replace));
    // A size field of 1 says that a 64-bit size follows the type. This atom starts at 20, so its
    // payload starts at 20 + 16 = 36, and it ends at kFar + 4, where moov begins.
    ASSERT_FALSE(
        file.Write(Join({Ftyp(), U32({1}), Text("mdat"), U64({kFar + 4 - 20}), Text("abb")})));
    ASSERT_FALSE(file.WriteAt(kFar, Join({Text("cccd"), moov})));

    const Demuxer demuxer(path);
    const DemuxedTrack& track = demuxer.Tracks().at(0);
    EXPECT_THAT(track.samples,
                ElementsAre(FieldsAre(36, 0, 1001, 1, true), FieldsAre(37, 3003, 1001, 2, false),
                            FieldsAre(kFar, 1001, 1001, 3, false),
                            FieldsAre(kFar + 3, 2002, 1001, 1, false)));
    EXPECT_EQ(demuxer.ReadSample(track.samples[1]), Text("bb"));
    EXPECT_EQ(demuxer.ReadSample(track.samples[2]), Text("ccc"));
    EXPECT_EQ(track.codec, TrackCodec::HEVC);
    EXPECT_EQ(track.configuration, (Bytes{7, 8}));
    EXPECT_EQ(track.color, (VideoColor{9, 16, 6, true}));
    EXPECT_EQ(track.format.handlerName, "Handler");
    // 4 * 1001 / 30000 s is 133466.67 microseconds, cut to whole ones.
    EXPECT_EQ(demuxer.Duration().count(), 133'466);
}

TEST_F(DemuxerTest, AppliesTheEditList) {
    // One tick of the track is 20 units of the movie's 600. An edit of 200 shows 10 ticks; 100
    // from media time 2 shows 5 and puts the first sample at -2; 9999 is held to the 8 ticks left
    // after 2; an empty edit of 60, marked by the media time -1, delays everything by 3, so that
    // the track ends at 13.
    const struct {
        std::vector<int64_t> edits;  // in 600ths of a second, then in the track's 30ths
        int64_t firstTime;
        int64_t duration;
    } cases[] = {
        {{200, 0, 0x10000}, 0, 10},
        {{100, 2, 0x10000}, -2, 5},
        {{9999, 2, 0x10000}, -2, 8},
        {{60, -1, 0x10000, 200, 0, 0x10000}, 3, 13},
    };
    for (const auto& [edits, firstTime, duration] : cases) {
        const DemuxedTrack track = Read({
            .tables = Join({Table("stts", 2, {10, 1}), Table("stsc", 3, {1, 10, 1}),
                            FullAtom("stsz", 0, {U32({1, 10})}), Table("stco", 1, {0})}),
            .children = Atom("edts", {Table("elst", 3, edits)}),
        });
        EXPECT_EQ(track.samples.at(0).presentationTime, firstTime);
        EXPECT_EQ(track.duration, duration);
    }
}

TEST_F(DemuxerTest, FindsTheFrameRate) {
    // 90000 / 3003 reduces to 30000 / 1001. In the second case four of six samples last 1001, and
    // the odd 5005 and 1000 must not shift the rate. In the third, 33 is the commonest duration,
    // yet the rate has to come from the whole: 6 samples in 200 ms are 30 per second.
    const struct {
        uint32_t timeScale;
        std::vector<int64_t> durations;
        uint32_t numerator;
        uint32_t denominator;
    } cases[] = {
        {90000, {6, 3003}, 30000, 1001},
        {30000, {3, 1001, 1, 5005, 1, 1001, 1, 1000}, 30000, 1001},
        {1000, {2, 33, 1, 34, 2, 33, 1, 34}, 30, 1},
    };
    for (const auto& [timeScale, durations, numerator, denominator] : cases) {
        const DemuxedTrack track = Read({
            .timeScale = timeScale,
            .tables = Join({Table("stts", 2, durations), Table("stsc", 3, {1, 6, 1}),
                            FullAtom("stsz", 0, {U32({1, 6})}), Table("stco", 1, {0})}),
        });
        EXPECT_EQ(track.frameRateNumerator, numerator);
        EXPECT_EQ(track.frameRateDenominator, denominator);
    }
}

TEST_F(DemuxerTest, FindsAacInBothPlaces) {
    // Each length counts the bytes behind it, nested ones included: 17 = 2 + 11 + 4 and 25 = 3 +
    // 19 + 3. A longer configuration would change all three lengths around it.
    const Bytes esds = FullAtom(
        "esds", 0, {{3, 25, 0, 1, 0, 4, 17, 0x40, 0x15}, Bytes(11), {5, 2, 0x11, 0x90, 6, 1, 2}});
    const Bytes wave = Atom("wave", {Atom("frma", {Text("mp4a")}), esds, U32({8, 0})});
    // A version 0 entry holds esds directly; the version 1 entry has four more 32-bit fields and
    // then a wave atom around it. Both must yield the same two bytes.
    for (const Bytes& entry : {SoundEntry("mp4a", 0, 2, 16, {esds}),
                               SoundEntry("mp4a", 1, 2, 16, {U32({1024, 0, 0, 2}), wave})}) {
        const DemuxedTrack track = Read({.kind = "soun", .entry = entry, .tables = OneSample()});
        EXPECT_EQ(track.codec, TrackCodec::Aac);
        EXPECT_EQ(track.configuration, (Bytes{0x11, 0x90}));
        EXPECT_EQ(track.format.sampleDescription, FullAtom("stsd", 0, {U32({1}), entry}));
    }
}

TEST_F(DemuxerTest, GivesPcmInRunsOfFrames) {
    const Bytes little = Atom("wave", {Atom("enda", {U16({1})})});
    // The tables count each PCM frame as a sample, but the demuxer gives one DemuxedSample per
    // chunk: 15 frames in chunks of 10 and 5 become two runs. The frame size comes from the entry,
    // not from stsz, which says 1. For in24 it is 2 channels * 3 bytes = 6, and for lpcm the
    // version 2 fields, 2 channels of 24 bits, overrule the 3 channels and 16 bits before them.
    const struct {
        Bytes entry;
        uint32_t frameSize;
        bool isLittleEndian;
    } cases[] = {
        {SoundEntry("sowt", 0, 2, 16), 4, true},
        {SoundEntry("twos", 0, 1, 16), 2, false},
        {SoundEntry("in24", 1, 2, 16, {U32({1, 3, 6, 2}), little}), 6, true},
        {SoundEntry("in32", 0, 4, 16), 16, false},
        {SoundEntry("lpcm", 2, 3, 16, {Version2SoundFields(2, 24, true)}), 6, false},
    };
    for (const auto& [entry, frameSize, isLittleEndian] : cases) {
        const DemuxedTrack track = Read({
            .kind = "soun",
            .entry = entry,
            .tables = Join({Table("stts", 2, {15, 1}), Table("stsc", 3, {1, 10, 1, 2, 5, 1}),
                            FullAtom("stsz", 0, {U32({1, 15})}), Table("stco", 1, {0, 200})}),
        });
        EXPECT_EQ(track.codec, TrackCodec::Pcm);
        EXPECT_EQ(track.isLittleEndian, isLittleEndian);
        EXPECT_THAT(track.samples, ElementsAre(FieldsAre(0, 0, 10, 10 * frameSize, true),
                                               FieldsAre(200, 10, 5, 5 * frameSize, true)));
    }
}

TEST_F(DemuxerTest, SaysWhyItRefusesAMovie) {
    using enum MovieError::Kind;
    // With a fixed sample size a few bytes can claim any number of samples, here 0xFFFFFFFF in a
    // tiny file.
    const auto claiming = [](int64_t count) {
        return Join({Table("stts", 2, {count, 1}), Table("stsc", 3, {1, count, 1}),
                     FullAtom("stsz", 0, {U32({1, count})}), Table("stco", 1, {0})});
    };
    const struct {
        Bytes moov;
        MovieError::Kind kind;
        std::string why;
    } cases[] = {
        {Moov({Trak({}), Atom("mvex")}), Unsupported, "fragmented"},
        {Moov({Trak({.tables = FullAtom("stz2", 0, {U32({8, 0})})})}), Unsupported, "compact"},
        {Moov({Trak({.reference = FullAtom("url ", 0, {Text("a")})})}), Unsupported,
         "another file"},
        {Moov({Trak({.reference = FullAtom("urn ", 0, {Text("a")})})}), Unsupported,
         "another file"},
        {Atom("mdat", {Bytes(20)}), Damaged, "not a movie"},
        {Moov({}), Damaged, "header"},
        {Moov({Trak({.timeScale = 0, .tables = OneSample()})}), Damaged, "time scale"},
        {Moov({Trak({.tables = Join({SizeTable({4, 4}), OneSample()})})}), Damaged, "disagree"},
        {Moov({Trak({.tables = claiming(0xFFFFFFFF)})}), Damaged, "room"},
    };
    for (const auto& c : cases) {
        EXPECT_THAT([&] { Open(c.moov); },
                    Throws<MovieError>(AllOf(testing::Field(&MovieError::kind, c.kind),
                                             Property(&MovieError::what, HasSubstr(c.why)))));
    }
    EXPECT_THAT([&] { Demuxer(directory / "missing"); },
                Throws<MovieError>(testing::Field(&MovieError::kind, CannotOpen)));
}

TEST_F(DemuxerTest, OpensAClassicMovieWithoutAFileType) {
    // The offset is the length of the first atom plus the 8 bytes of the mdat header: 16 behind an
    // empty wide, 20 behind a free atom with 4 bytes, 8 with nothing in front. The junk case has
    // the layout of the wide one, so its type alone gets it refused.
    const auto movie = [](const Bytes& first, int64_t sampleOffset) {
        const Bytes tables = Join({Table("stts", 2, {1, 1}), Table("stsc", 3, {1, 1, 1}),
                                   SizeTable({4}), Table("stco", 1, {sampleOffset})});
        return Join({first, Atom("mdat", {Text("abcd")}), Moov({Trak({.tables = tables})})});
    };
    const struct {
        Bytes file;
        bool opens;
    } cases[] = {
        {movie(Atom("wide"), 16), true},
        {movie(Atom("free", {Bytes(4)}), 20), true},
        {movie({}, 8), true},
        {movie(Atom("junk"), 16), false},
    };
    for (const auto& c : cases) {
        WriteFile(path, c.file);
        if (!c.opens) {
            EXPECT_THAT([&] { Demuxer{path}; },
                        Throws<MovieError>(Property(&MovieError::what, HasSubstr("not a movie"))));
            continue;
        }
        const Demuxer demuxer(path);
        ASSERT_EQ(demuxer.Tracks().size(), 1U);
        EXPECT_EQ(demuxer.ReadSample(demuxer.Tracks()[0].samples.at(0)), Text("abcd"));
    }
}

TEST_F(DemuxerTest, FailsAtTheSampleThatTheFileLacks) {
    // Offset 4 falls on the type of the file's first atom, so the first sample reads "ftyp". The
    // second claims four billion bytes from offset 8; opening still succeeds, and only reading
    // that sample throws.
    const Demuxer demuxer = Open(Moov({Trak({
        .tables = Join({Table("stts", 2, {2, 1}), Table("stsc", 3, {1, 2, 1}),
                        SizeTable({4, 4'000'000'000}), Table("stco", 1, {4})}),
    })}));
    const std::vector<DemuxedSample>& samples = demuxer.Tracks().at(0).samples;
    EXPECT_EQ(demuxer.ReadSample(samples.at(0)), Text("ftyp"));
    EXPECT_THROW(demuxer.ReadSample(samples.at(1)), MovieError);
}

}  // namespace
}  // namespace ZARN::Movie
