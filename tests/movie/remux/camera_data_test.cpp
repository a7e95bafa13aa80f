/*
 * Checks the helpers that deal with a camera's own data: the text of a timecode, the signs that a
 * movie comes from the camera, and the cutting of marked moments to a time range. The helpers work
 * on values in memory, so no movie file is written. Ranges are passed in seconds while the marks
 * count milliseconds, and what is kept is counted from the start of the range.
 */
#include <gmock/gmock.h>

#include "movie/remux/camera_origin.h"
#include "movie/remux/keymarks.h"
#include "movie/remux/start_timecode.h"
#include "support/movie_bytes/movie_bytes.h"

namespace ZARN::Movie {
namespace {

using namespace Testing;

TEST(TimecodeText, AdvancesInTheNominalRate) {
    const auto dropping = [](TimecodeSettings timecode) {
        timecode.flags = TimecodeSettings::kDropFrame;
        return timecode;
    };
    // 90 frames at 60 per second are 1.5 s, so 59 s becomes 00:01:00:30. At 120 per second the
    // frame 10 is written as 05, which keeps it to two digits. Drop-frame counting skips numbers 0
    // and 1 at a new minute, or 0 to 3 at 60 per second, but not at every tenth minute. 107892 is
    // an hour of such frames, 108000 - 54 * 2; 25 hours of them give no text, nor does a sample
    // duration of 0.
    const struct {
        uint32_t sampleDuration, timeScale, frameOffset;
        TimecodeSettings start;
        std::string text;
    } cases[] = {
        {1001, 30000, 0, {1, 2, 3, 4}, "01:02:03:04"},
        {1, 60, 90, {0, 0, 59, 0}, "00:01:00:30"},
        {1, 120, 240, {1, 0, 0, 10}, "01:00:02:05"},
        {1, 300, 300, {}, "00:00:01:00"},
        {1, 25, 25, {23, 59, 59, 0}, "00:00:00:00"},
        {1001, 30000, 1, dropping({0, 0, 59, 29}), "00:01:00:02"},
        {1001, 30000, 1, dropping({0, 9, 59, 29}), "00:10:00:00"},
        {1001, 60000, 1, dropping({2, 10, 59, 59}), "02:11:00:04"},
        {1001, 30000, 25 * 107892, dropping({}), ""},
        {0, 30, 0, {}, ""},
    };
    for (const auto& [sampleDuration, timeScale, frameOffset, start, text] : cases) {
        EXPECT_EQ(TimecodeText(sampleDuration, timeScale, frameOffset, start, ':'), text);
    }
}

TEST(IsCameraOrigin, LooksForAnyOfThreeMarks) {
    // `before` goes in front of the tool atom. An ordinary atom there is stepped over, while one
    // with the size 0 ends the search.
    const auto tool = [](const Bytes& item, const Bytes& before = {}) {
        return FullAtom("meta", 0,
                        {Handler("mdir", {0}), Atom("ilst", {before, Atom("\xA9too", {item})})});
    };
    const auto data = [](int type, std::string_view text) {
        return Atom("data", {U32({type, 0}), Text(text)});
    };
    // The first byte of the handler name, 9, is the length of the text behind it. FIRM counts with
    // any content, but not when empty. The tool must be exactly "Kavri" in a data atom of type 1;
    // in one case that text stands behind a data atom cut short and must not be found.
    const struct {
        std::string handlerName;
        Bytes userData;
        Answer<bool, MovieResult> expected;
    } cases[] = {
        {"\x09Kavri AVC", {}, true},
        {"Video", Atom("FIRM", {Text("1")}), true},
        {"Video", Atom("FIRM", {Bytes(2)}), true},
        {"Video", Atom("FIRM"), false},
        {"Video", tool(data(1, "Kavri"), Atom("\xA9nam")), true},
        {"Video", tool(data(1, "Kavri 2")), false},
        {"Video", tool(data(0, "Kavri")), false},
        {"Video", tool(Join({Atom("data", {U32({1})}), Bytes(4), Text("Kavri")})), false},
        {"Video", tool(data(1, "Kavri"), U32({0, 1})), false},
        {"Video", Atom("meta"), false},
        {"", {}, MovieResult{0x1000A}},
    };
    for (const auto& [handlerName, userData, expected] : cases) {
        const Bytes moov =
            Moov({Trak({.handlerName = Text(handlerName)}), Atom("udta", {userData})});
        ByteCursor cursor = ByteCursor::ForReading(moov);
        QuickTimeFile file;
        ASSERT_EQ(file.movie.Parse(cursor), AtomResult::Success);
        EXPECT_EQ(IsCameraOrigin(file), expected) << testing::PrintToString(userData);
    }
    EXPECT_EQ(IsCameraOrigin({}).Error(), MovieResult{0x10001});
}

TEST(Keymarks, KeepsTagsAtBothEndsOfTheRangeOnce) {
    KavriKeymarkTagAtom tags;
    tags.Count = 6;
    // Seven values but a count of 6, so 15000 must be ignored although it is in range. 10000 and
    // 20000 lie on the ends and stay, 12000 is kept once, and 10000 is taken off each.
    tags.Tags = {20000, 9999, 12000, 10000, 12000, 20001, 15000};
    CutQmrkTags(tags, 10, 20);
    EXPECT_EQ(tags.Count, 3U);
    EXPECT_EQ(tags.Tags, (std::array<uint32_t, 100>{0, 2000, 10000}));
}

TEST(Keymarks, ShrinksOnlyTheContainersAroundTheHighlights) {
    // An entry is a key, the size of a unit, the number of units and the data, whose length must
    // be a multiple of the unit.
    const auto entry = [](std::string_view key, int unit, const Bytes& data) {
        return Join({Text(key), U16({unit, std::ssize(data) / unit}), data});
    };
    const Bytes early = Join({U32({1000, 1000, 1000}), Bytes(24, 1)});
    const Bytes odd = entry("HLMT", 32, Bytes(32));
    const Bytes other = entry("STRM", 1, odd);
    // A highlight takes 36 bytes, so the HLMT with units of 32 is left alone. In the second case
    // DEVC falls from 132 to 96 bytes, or 33 to 24 units, and 36 zero bytes at the end keep the
    // total length. The third claims 900 highlights but holds one; the byte behind it moves
    // forward.
    const struct {
        Bytes before, after;
    } cases[] = {
        {other, other},
        {entry("DEVC", 4, Join({other, entry("HLMT", 36, early), odd})),
         Join({entry("DEVC", 4, Join({other, entry("HLMT", 36, {}), odd})), Bytes(36)})},
        {Join({Text("HLMT"), U16({36, 900}), early, {5}}),
         Join({Text("HLMT"), U16({36, 0}), {5}, Bytes(36)})},
    };
    for (const auto& [before, after] : cases) {
        KavriKTLMAtom telemetry(before);
        TrimKtlmHighlights(telemetry, 10, 20);
        EXPECT_EQ(telemetry.Data, after);
    }
}

}  // namespace
}  // namespace ZARN::Movie
