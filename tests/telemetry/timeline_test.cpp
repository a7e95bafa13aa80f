#include "telemetry/timeline.h"

#include <cstring>

#include <gmock/gmock.h>

#include "support/klv/klv_builder.h"

namespace ZARN::Telemetry {
namespace {

using namespace Testing;
using enum KTLMSourceMode;
using testing::ElementsAre;

KTLMTimeline Open(const Bytes& file, KTLMResult expected = KTLMResult::Success) {
    WriteFile("recording", file);
    KTLMTimeline timeline;
    EXPECT_EQ(timeline.Open("recording"), expected);
    return timeline;
}

template <typename T>
std::vector<T> Values(const KTLMSampleRecord* record) {
    std::vector<T> values(record ? record->data.size() / sizeof(T) : 0);
    if (record) std::memcpy(values.data(), record->data.data(), record->data.size());
    return values;
}

TelemetryMovie Recording(int frames) {
    std::vector<FrameTelemetry> telemetry(frames);
    for (int i = 0; i < frames; ++i) telemetry[i].cori[1] = i / 1000.0;
    return OrientationMovie(telemetry);
}

TEST(Timeline, ReadsEveryPayloadOfATrack) {
    for (const int payloads : {1, 2, 3, 4, 5, 6, 7}) {
        TelemetryMovie movie = Recording(30 * payloads);
        movie.payloadsPerChunk = 2;
        movie.version1 = payloads % 2 == 0;
        KTLMTimeline timeline = Open(movie.Build());
        ASSERT_EQ(timeline.ReadKeys(Track, {"CORI"}), KTLMResult::Success);
        ASSERT_EQ(timeline.GetSampleCount("CORI"), 30U * payloads);
        for (int i = 0; i < 30 * payloads; ++i) {
            const KTLMSampleRecord* sample = timeline.GetNextSample("CORI");
            EXPECT_NEAR(sample->time, i * 1.001 / 30, 1e-9);
            EXPECT_NEAR(Values<float>(sample).at(1), i / 1000.0, 1e-4);
        }
    }
}

TEST(Timeline, AWindowTakesWholePayloads) {
    KTLMTimeline timeline = Open(Recording(120).Build());
    timeline.ReadKeys(Track, {"GRAV"}, KTLMTimeWindow{0.5, 3});
    EXPECT_EQ(timeline.GetSampleCount("GRAV"), 60U);
    EXPECT_DOUBLE_EQ(timeline.GetSample("GRAV", 0)->time, 1.001);
    EXPECT_EQ(timeline.ReadKeys(Track, {"GRAV"}, KTLMTimeWindow{0, 0.5}), KTLMResult::NoPayload);
    EXPECT_EQ(timeline.ReadKeys(Track, {"NONE"}), KTLMResult::NoStream);
}

TEST(Timeline, ReadsTheUserDataAndAStill) {
    KTLMTimeline movie = Open(Recording(30).Build());
    KTLMTimeline still;
    WriteFile("still", TelemetryJpeg(KlvUserData()));
    ASSERT_EQ(still.Open("still"), KTLMResult::Success);
    EXPECT_EQ(movie.ReadKeys(UserData, {"PRJT"}), KTLMResult::Success);
    EXPECT_EQ(still.ReadKeys(UserData, {"PRJT"}), KTLMResult::WrongMode);
    EXPECT_EQ(still.ReadKeys(UserDataAndTrack, {"PRJT"}), KTLMResult::Success);

    for (KTLMTimeline* timeline : {&movie, &still}) {
        const KTLMSampleRecord* sample = timeline->GetNextSample("PRJT");
        ASSERT_THAT(Values<char>(sample), ElementsAre('E', 'A', 'C', 'O'));
        EXPECT_EQ(sample->time, KTLMUnknownTime);
        EXPECT_EQ(sample->deviceName, "Camera");

        KTLMResult result{};
        EXPECT_FALSE(timeline->GetNextSample("PRJT", &result));
        EXPECT_EQ(result, KTLMResult::Success);
        EXPECT_FALSE(timeline->GetNextSample("RATE", &result));
        EXPECT_EQ(result, KTLMResult::KeyNotRequested);
    }
    Open(TelemetryMovie().Build(), KTLMResult::NoTelemetry);
    Open(Bytes(100), KTLMResult::NotFound);
}

TEST(Timeline, ScalesWhenAnyScaleIsNotOneAndOtherwiseCopiesAll) {
    const Bytes raw = KlvNumbers("RAWS", 's', 1, {1, 2, 3});
    KTLMTimeline timeline = Open(TelemetryMovie{
        {KlvDevice({
            KlvNest("STRM", {KlvNumbers("STMP", 'J', 1, {77}), raw, raw}),
            KlvNest("STRM",
                    {KlvNumbers("SCAL", 'l', 1, {1, 10}), KlvNumbers("GPS5", 'l', 2, {3, 45})}),
        })}}.Build());
    timeline.ReadKeys(Track, {});
    EXPECT_THAT(Values<double>(timeline.GetSample("GPS5", 0)), ElementsAre(3, 4.5));
    EXPECT_THAT(Values<int16_t>(timeline.GetSample("RAWS", 4)), ElementsAre(3));
    EXPECT_EQ(timeline.GetSample("RAWS", 0)->stamp, 77U);
}

TEST(Timeline, ComplexDataStaysWholeAndUnscaled) {
    const Bytes structures = BigEndian(8, {5, 6});
    KTLMTimeline timeline = Open(TelemetryMovie{
        {KlvDevice({KlvNest(
            "STRM", {KlvNumbers("TSMP", 'L', 1, {9}), KlvText("TYPE", "j"),
                     KlvNumbers("SCAL", 's', 1, {4}), KlvEntry("FACE", '?', 8, structures)})})}}
                                     .Build());
    timeline.ReadKeys(Track, {"FACE"});
    const KTLMSampleRecord* sample = timeline.GetSample("FACE", 0);
    ASSERT_THAT(Values<int64_t>(sample), ElementsAre(5, 6));
    EXPECT_THAT(std::tie(sample->sampleCount, sample->scale, sample->totalSamples, sample->typeText,
                         sample->nestLevel, sample->deviceId),
                testing::FieldsAre(2, 4, 9, "j", 1, 1));
    EXPECT_DOUBLE_EQ(sample->sampleRate, 2 / 1.001);
}

TEST(AssetSource, OpensByTheLastModeAndKeepsThePayloadSpans) {
    WriteFile("movie", Recording(60).Build());
    WriteFile("still", TelemetryJpeg(KlvUserData()));
    KTLMAssetSource source;
    ASSERT_EQ(source.Open("movie"), KTLMResult::Success);
    source.ReadKeys(UserData, {"PRJT"}, std::nullopt);
    ASSERT_EQ(source.GetPayloadSpans().size(), 2U);
    EXPECT_DOUBLE_EQ(source.GetPayloadSpans()[1].start, 1.001);
    EXPECT_DOUBLE_EQ(source.GetPayloadSpans()[1].duration, 1.001);

    EXPECT_EQ(source.Open("movie"), KTLMResult::NotFound);
    EXPECT_EQ(source.ReadKeys(Track, {"CORI"}, std::nullopt), KTLMResult::Success);
    EXPECT_EQ(source.Open("still"), KTLMResult::Success);
    EXPECT_TRUE(source.GetPayloadSpans().empty());
}

TEST(Timeline, SurvivesEveryTruncationAndFlippedByte) {
    const Bytes payload = KlvDevice({
        KlvNest("STRM", {KlvText("TYPE", "s[2]"), KlvEntry("CPLX", '?', 4, Bytes(8, 1))}),
        KlvNest("STRM",
                {KlvNumbers("SCAL", 's', 1, {4}), KlvNumbers("MTRX", 'b', 1, {2}),
                 KlvEntry("PACK", '#', 1, {'s', 2, 0, 4, 0, 9, 0, 1, 0x27, 0x1E, 0x28, 0, 0, 0})}),
    });
    const auto read = [](const Bytes& file) {
        WriteFile("damaged", file);
        KTLMTimeline timeline;
        timeline.Open("damaged");
        timeline.ReadKeys(UserDataAndTrack, {});
        for (const char* key : {"CPLX", "PACK"}) Values<uint8_t>(timeline.GetSample(key, 0));
    };
    for (const Bytes& file :
         {TelemetryMovie{{payload, payload}, payload, 2}.Build(), TelemetryJpeg(payload)}) {
        for (size_t i = 0; i < file.size(); ++i) {
            read(Bytes(file.begin(), file.begin() + i));
            for (const uint8_t flip : {0x01, 0xFF}) {
                Bytes damaged = file;
                damaged[i] ^= flip;
                read(damaged);
            }
        }
    }
}

}  // namespace
}  // namespace ZARN::Telemetry
