/*
 * Tests the KLV reader from the walk over entries to the decoding of samples. Most tests build a
 * small device in memory, put a cursor on its DATA entry and compare copied values or a result
 * code. Settings such as scale, type and axes come before DATA in the same stream, where the
 * reader looks them up. The compression tests write their bitstreams as strings of 0 and 1, which
 * a helper packs into a payload.
 */
#include <gmock/gmock.h>

#include "support/klv/klv_builder.h"
#include "telemetry/klv_samples.h"
#include "telemetry/klv_types.h"

namespace ZARN::Telemetry {
namespace {

using namespace Testing;
using testing::ElementsAre;

/// A device with one stream, and a cursor on its entry DATA.
struct Stream {
    // The cursor reads from `bytes`, so the two belong together and a copy needs its cursor
    // pointed at its own bytes.
    Stream(std::initializer_list<Bytes> entries) : bytes(KlvDevice({KlvNest("STRM", entries)})) {
        KlvInitStream(cursor, bytes);
        EXPECT_EQ(KlvSeekNextKey(cursor, KlvKey("DATA"), KlvLevels::Recurse), KlvResult::Success);
    }

    /// Scaled if `type` is given. Empty after a failure.
    template <typename T>
    std::vector<T> Copy(KlvType type = 0, uint32_t first = 0) {
        // `first` must not exceed the repeat count, as the subtraction is unsigned.
        const uint32_t count = KlvEntryRepeat(cursor) - first;
        std::vector<T> values(count * KlvElementCount(cursor));
        const std::span out(reinterpret_cast<uint8_t*>(values.data()), values.size() * sizeof(T));
        result = type ? KlvCopyScaledSamples(cursor, out, first, count, type)
                      : KlvCopySamples(cursor, out, first, count);
        return result == KlvResult::Success ? values : std::vector<T>();
    }

    Bytes bytes;
    KlvStream cursor;
    KlvResult result{};
};

// Lists each entry's key and level, then the number of the result that ended the walk. `position`
// counts words of four bytes.
std::string Walk(const Bytes& bytes, KlvLevels levels) {
    KlvStream stream;
    KlvInitStream(stream, bytes);
    std::string trace;
    KlvResult result;
    while ((result = KlvStreamNext(stream, levels)) == KlvResult::Success) {
        trace.append(reinterpret_cast<const char*>(&bytes[4 * stream.position]), 4);
        trace += std::to_string(stream.level) + ' ';
    }
    return trace + std::to_string(static_cast<int>(result));
}

TEST(KlvStream, WalksDevicesOfAnySizeAcrossPadding) {
    const Bytes padding(8);
    const Bytes data = KlvText("DATA", "x");
    const Bytes devices =
        Join({KlvNest("DEVC", {data}), padding,
              KlvDevice({KlvNest("STRM", {padding, data, padding}), data}), KlvNest("DEVC", {})});
    // The walk starts inside the first device, so that one is not listed itself. Here 3 marks the
    // regular end, and 2 below marks refused data.
    EXPECT_EQ(Walk(devices, KlvLevels::Recurse),
              "DATA0 DEVC0 DVID0 DVNM0 STRM0 DATA1 DATA0 DEVC0 3");
    EXPECT_EQ(Walk(devices, KlvLevels::Current), "DEVC0 DEVC0 3");

    EXPECT_EQ(Walk(data, KlvLevels::Recurse), "2");
    EXPECT_EQ(Walk(KlvNest("DEVC", {KlvText("AB-C", "")}), KlvLevels::Recurse), "2");
    Bytes deep = data;
    // The sixteen nests are listed as levels 0 to 15; stepping into the last one is refused.
    for (int i = 0; i < 16; ++i) deep = KlvNest("NEST", {deep});
    EXPECT_THAT(Walk(KlvNest("DEVC", {deep}), KlvLevels::Recurse), testing::EndsWith("NEST15 2"));
}

TEST(KlvStream, LooksAroundWithinAContainer) {
    // The constructor searches recursively, so the cursor stands on the first DATA inside NEST,
    // not directly in the stream.
    Stream stream{
        KlvText("TYPE", "a"), KlvText("TYPE", "b"),
        KlvNest("NEST", {KlvText("DATA", "xyz"), KlvText("DATA", "x"), KlvText("LAST", "")})};
    EXPECT_EQ(stream.cursor.deviceName, "Camera");
    EXPECT_EQ(KlvPayloadSampleCount(stream.cursor), 2U);
    // TYPE lies one level further out, and LAST comes after the cursor, so neither search finds
    // anything.
    EXPECT_FALSE(KlvFindPrevious(stream.cursor, "TYPE"));
    EXPECT_FALSE(KlvFindPrevious(stream.cursor, "LAST", KlvLevels::Recurse));
    // Of two earlier entries with the same key, the first in the container wins, not the nearest.
    EXPECT_EQ(KlvEntryText(KlvFindPrevious(stream.cursor, "TYPE", KlvLevels::Recurse).value()),
              "a");

    ASSERT_EQ(KlvSeekNextKey(stream.cursor, KlvKey("LAST"), KlvLevels::Current),
              KlvResult::Success);
    EXPECT_EQ(KlvStreamNext(stream.cursor, KlvLevels::Current), KlvResult::EndOfLevel);

    // Four zero bytes after the last entry are padding and do not count as another entry.
    Stream padded{KlvText("DATA", "x"), Bytes(4)};
    EXPECT_EQ(KlvStreamNext(padded.cursor, KlvLevels::Current), KlvResult::EndOfLevel);
}

TEST(KlvSamples, ComplexStructuresFollowTheirType) {
    // A count of zero still leaves one element, and a count too large for an integer makes the
    // whole type invalid.
    EXPECT_EQ(KlvExpandTypeString("f[3]Ls[0]"), "fffLs");
    EXPECT_EQ(KlvExpandTypeString("f[99999999999999999999]"), std::nullopt);

    // Two 'l' and one 'F' fill the 12 bytes. With `l[2]` alone the type covers only 8 of them,
    // which is an error.
    const Bytes structure = Join({BigEndian(4, {7, -8}), {'a', 'b', 'c', 'd'}});
    EXPECT_THAT(
        (Stream{KlvText("TYPE", "l[2]F"), KlvEntry("DATA", '?', 12, structure)}.Copy<int32_t>()),
        ElementsAre(7, -8, KlvKey("abcd")));
    Stream mismatch{KlvText("TYPE", "l[2]"), KlvEntry("DATA", '?', 12, structure)};
    mismatch.Copy<int64_t>();
    EXPECT_EQ(mismatch.result, KlvResult::BadType);
}

TEST(KlvSamples, AreScaledAndTurnedIntoTheCameraAxes) {
    // Two samples of three values; the cases read the second one, which the scale of 418 turns
    // into 1, 2, 3.
    const Bytes data = KlvNumbers("DATA", 's', 3, {0, 0, 0, 418, 836, 1254});
    const Bytes scale = KlvNumbers("SCAL", 's', 1, {418});
    // The input channels are Z, x and y, and a small letter means the opposite sign. From 1, 2, 3
    // this gives X = -2, Y = -3 and Z = 1.
    const Bytes axes = Join({KlvText("ORIN", "Zxy"), KlvText("ORIO", "XYZ")});
    const auto matrix = [](double first) {
        return KlvNumbers("MTRX", 'f', 9, {first, 0, 0, 0, 0, 1, 0, -1, 0});
    };
    const std::pair<Bytes, std::vector<float>> cases[] = {
        {{}, {418, 836, 1254}},
        {KlvNumbers("SCAL", 'l', 1, {1, 2, 3}), {418, 418, 418}},
        {Join({scale, axes}), {-2, -3, 1}},
        {Join({scale, axes, matrix(1)}), {-2, -3, 1}},
        {Join({scale, axes, matrix(0.5)}), {0.5, 3, -2}},
        {KlvNumbers("SCAL", 'l', 1, {1, 2}), {}},
        {KlvNumbers("MTRX", 'f', 1, {2}), {}},
    };
    for (const auto& [description, expected] : cases) {
        EXPECT_EQ((Stream{description, data}.Copy<float>('f', 1)), expected);
    }
}

TEST(KlvSamples, IntegerOutputsNeverOverflowOrDivideByZero) {
    // Fractions are cut towards zero, values out of range stop at the limit of the type, and NaN
    // becomes 0.
    const Bytes data = KlvNumbers("DATA", 'f', 1, {-5.7, -1e30, 1e30, NAN});
    EXPECT_THAT(Stream{data}.Copy<int8_t>('b'), ElementsAre(-5, -128, 127, 0));
    EXPECT_THAT(Stream{data}.Copy<uint8_t>('B'), ElementsAre(0, 0, 255, 0));
    EXPECT_THAT((Stream{KlvNumbers("SCAL", 'l', 1, {0}), data}.Copy<int32_t>('l')),
                testing::Each(0));
    // -5.7 divided by -1 is 5.7, which is cut to 5.
    EXPECT_EQ((Stream{KlvNumbers("SCAL", 'l', 1, {-1}), data}.Copy<int32_t>('l')).at(0), 5);
}

/// `codes` is the bitstream of each channel, whose quantiser is 2.
Stream Compressed(char type, const Bytes& first, int count, std::vector<std::string> codes) {
    Bytes payload = Join({BigEndian(1, {type, std::ssize(first)}), BigEndian(2, {count}), first});
    for (std::string& bits : codes) {
        payload = Join({payload, BigEndian(type == 'b' ? 1 : 2, {2})});
        // The bits of a channel start at an even offset, so a zero byte follows an odd length.
        payload.resize(payload.size() + payload.size() % 2);
        // The code that ends a channel. The bits are then filled up to whole 16-bit words, with
        // one more word of zeros behind them.
        bits += "1110001111000101";
        bits.resize((bits.size() + 31) / 16 * 16, '0');
        for (size_t i = 0; i < bits.size(); i += 8)
            payload.push_back(std::stoi(bits.substr(i, 8), {}, 2));
    }
    return {KlvEntry("DATA", '#', 1, payload)};
}

TEST(KlvCompression, UnchangedSamplesKeepTheOldValue) {
    // The first value is 100 and the quantiser 1. The bits 0, 0 and 100 keep the value twice and
    // then add 1, before the end code.
    const Bytes payload = {0x73, 2, 0, 4, 0, 0x64, 0, 1, 0x27, 0x1E, 0x28, 0, 0, 0};
    EXPECT_THAT(Stream{KlvEntry("DATA", '#', 1, payload)}.Copy<int16_t>(),
                ElementsAre(100, 100, 100, 101));

    // The first value, a run of 16 and two single zeros make 19 tens. The next code takes off 76,
    // the one after it adds its plain 8-bit number 50 times the quantiser 2, and the end code
    // leaves the last sample at 34.
    std::vector<int8_t> expected(19, 10);
    expected.insert(expected.end(), {10 - 76, 10 - 76 + 100, 34});
    EXPECT_EQ(Compressed('b', {10}, 22,
                         {"1111110"
                          "00"
                          "1110001111000111"
                          "1110001111000100"
                          "00110010"})
                  .Copy<int8_t>(),
              expected);
}

TEST(KlvCompression, TheHalvesOfAWordAreSeparateChannels) {
    // The high half goes 1, 1, 3 and the low half 0xFFFF, 1, 1. The low half wraps around without
    // a carry into the high one.
    EXPECT_THAT(Compressed('L', {0, 1, 0xFF, 0xFF}, 3, {"0100", "100"}).Copy<uint32_t>(),
                ElementsAre(0x1FFFF, 0x10001, 0x30001));
}

TEST(KlvCompression, FailsOnlyPastTheLastSampleOrTheData) {
    EXPECT_THAT(Compressed('b', {5}, 3, {"00"}).Copy<int8_t>(), ElementsAre(5, 5, 5));
    // One code too many, no samples at all, and two channels with bits for only one.
    for (Stream bad : {Compressed('b', {5}, 3, {"000"}), Compressed('b', {5}, 0, {""}),
                       Compressed('b', {5, 6}, 900, {""})}) {
        // `bad` is a copy of the list's element, so its cursor is pointed at the copy's own bytes.
        bad.cursor.buffer = bad.bytes;
        bad.Copy<int8_t>();
        EXPECT_EQ(bad.result, KlvResult::BadArgument);
    }
}

}  // namespace
}  // namespace ZARN::Telemetry
