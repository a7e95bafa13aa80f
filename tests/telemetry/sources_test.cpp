/*
 * Tests how telemetry payloads are found and timed in movie files and JPEG stills. Each test
 * assembles a file from atoms or segments, writes it to disk and opens it through the source
 * class. The movie tests start from a good movie with three payloads and add tracks or damage to
 * it, so that the added part accounts for the result. The still tests cover the single payload and
 * segments that do not hold one.
 */
#include <algorithm>

#include <gmock/gmock.h>

#include "support/deep_folder.h"
#include "support/klv/klv_builder.h"
#include "support/scratch_directory.h"
#include "telemetry/payload_sources.h"

namespace ZARN::Telemetry {
namespace {

using namespace Testing;
using testing::DoubleEq;
using testing::FieldsAre;

// Sizes and contents differ between the payloads, so reading the wrong one cannot go unnoticed.
TelemetryMovie ThreePayloads() {
    return {{Bytes(4, 1), Bytes(8, 2), Bytes(12, 3)}};
}

/// A track of a thousand ticks a second, with whatever else it needs.
Bytes Track(std::string_view handler, const Bytes& tables, const Bytes& edits = {}) {
    return Atom("trak", {Atom("mdia", {Atom("mdhd", {U32({0, 0, 0, 1000, 0})}),
                                       Atom("hdlr", {U32({0, 0}), Text(handler)}),
                                       Atom("minf", {Atom("stbl", {tables})})}),
                         edits});
}

KTLMResult Open(KTLMAssetSourceVideo& video, const Bytes& file) {
    WriteFile("movie", file);
    return video.Open("movie");
}

TEST(MovieSource, TimesPayloadsByTheirMeanAndTheEditList) {
    TelemetryMovie movie = ThreePayloads();
    movie.moreTracks = Track(
        "meta",
        Join({Atom("stts", {U32({0, 2, 99, 1001, 1, 500})}), Atom("stsz", {U32({0, 1, 100})})}),
        Atom("edts", {Atom("elst", {U32({0, 2, 1200, -1, 0, 600, 0, 0})})}));
    KTLMAssetSourceVideo video;
    ASSERT_EQ(Open(video, movie.Build()), KTLMResult::Success);
    EXPECT_EQ(video.GetPayloadCount(), 100U);
    EXPECT_FLOAT_EQ(video.GetDuration(), 99.599F);
    EXPECT_THAT(video.GetPayloadTime(99), FieldsAre(DoubleEq(101.099), DoubleEq(101.599)));
}

TEST(MovieSource, TakesTheRateFromTheFirstVideoAndTheCountFromTheLast) {
    TelemetryMovie movie = ThreePayloads();
    // The added video has 5 + 2 = 7 frames, which become the count, while the rate stays that of
    // the first video. The text track must not replace the telemetry, so payload 2 keeps its 12
    // bytes.
    movie.moreTracks = Join({Track("vide", Atom("stts", {U32({0, 2, 5, 40, 2, 41})})),
                             Track("meta", Join({Atom("stsd", {U32({0, 1, 8}), Text("text")}),
                                                 Atom("stsz", {U32({0, 0, 0})})}))});
    KTLMAssetSourceVideo video;
    ASSERT_EQ(Open(video, movie.Build()), KTLMResult::Success);
    EXPECT_THAT(video.GetFrameRate(), FieldsAre(Rational(30000, 1001), 7));
    EXPECT_EQ(video.GetPayloadSize(2), 12U);
    EXPECT_TRUE(std::ranges::equal(video.ReadPayload(1), Bytes(8, 2)));
    // An index past the last payload gives an empty result.
    EXPECT_TRUE(video.ReadPayload(3).empty());

    video.Close();
    EXPECT_THAT(video.GetFrameRate(), FieldsAre(Rational(), 0));
}

TEST(MovieSource, RefusesMalformedMovies) {
    const Bytes good = ThreePayloads().Build();
    const auto withTable = [](std::string_view type, const Bytes& content) {
        TelemetryMovie movie = ThreePayloads();
        movie.moreTracks = Track("meta", Atom(type, {content}));
        return movie.Build();
    };
    // In order: a file cut short, a first atom of the wrong type, a type with a hyphen, an atom
    // that claims more bytes than follow, an empty chunk map, two chunk offsets of which one is
    // there, and samples that add up to over 8 GB.
    const Bytes files[] = {
        Bytes(good.begin(), good.begin() + 63),
        Join({Atom("free", {}), good}),
        Join({good, Atom("ab-c", {Bytes(4)})}),
        Join({good, U32({100}), Text("mdat...")}),
        withTable("stsc", U32({0, 0})),
        withTable("stco", U32({0, 2, 16})),
        withTable("stsz", U32({0, 4, 0x7FFFFFFF})),
    };
    // One source opens all the files, so a refusal must leave nothing behind that spoils the next
    // `Open`.
    KTLMAssetSourceVideo video;
    for (const Bytes& file : files) {
        EXPECT_EQ(Open(video, file), KTLMResult::NoTelemetry) << &file - files;
    }
    // A size of 0 means that the atom runs to the end of the file, which is valid for the last
    // one.
    EXPECT_EQ(Open(video, Join({good, U32({0}), Text("mdat...")})), KTLMResult::Success);
}

TEST(MovieSource, IsFoundByAPathLongerThanTheSystemTakesInOneCall) {
    const ScratchDirectory scratch;
    // Declared after `scratch`, so it is destroyed first, while the directory around it still
    // exists. The file name adds six more characters to the path.
    const DeepFolder deep(scratch.Path(), 4090);
    WriteFile("movie", ThreePayloads().Build());
    KTLMAssetSourceVideo video;
    ASSERT_EQ(video.Open((deep.Path() / "movie").string()), KTLMResult::Success);
    EXPECT_EQ(video.GetPayloadCount(), 3U);
}

TEST(StillSource, HasOnePayloadWhoseSizeStandsForItsDuration) {
    KTLMAssetSourceImage still;
    EXPECT_EQ(still.GetPayloadCount(), 0U);
    WriteFile("still", TelemetryJpeg({1, 2}));
    ASSERT_EQ(still.Open("still"), KTLMResult::Success);
    EXPECT_EQ(still.GetDuration(), 2);
    // The index is ignored, as there is only one payload.
    EXPECT_TRUE(std::ranges::equal(still.ReadPayload(5), Bytes{1, 2}));
    EXPECT_THAT(still.GetPayloadTime(0), FieldsAre(KTLMUnknownTime, 0));

    // The segment length includes its own two bytes. Length 7 leaves 5 bytes of zeros as content,
    // and length 100 runs past the 8 bytes that the file still has.
    for (const int length : {7, 100}) {
        WriteFile("still", BigEndian(2, {0xFFD8, 0xFFE6, length, 0, 0, 0}));
        EXPECT_EQ(still.Open("still"), KTLMResult::NotFound);
    }
}

}  // namespace
}  // namespace ZARN::Telemetry
