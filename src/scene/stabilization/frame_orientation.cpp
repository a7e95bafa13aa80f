/*
 * Turns a movie's telemetry into one record per frame, or refuses the movie. Sample counts are
 * compared first, then each sample is checked for type, size and finite values, and a single bad
 * one rejects everything. `records` is replaced only after those checks pass; then gaps in CORI
 * are filled and the common rate ratio is set.
 */
#include "scene/stabilization/frame_orientation.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "telemetry/timeline.h"

namespace ZARN {
namespace {

using Telemetry::KTLMSampleRecord;

// Spelled out because a default `Quaternion` is the identity, with `w` at 1.
constexpr Quaternion kZero{0, 0, 0, 0};

std::optional<std::string> TextOf(const KTLMSampleRecord* sample) {
    if (!sample) return std::nullopt;
    // Ends at the first zero byte, or at the end of the data when there is none.
    return std::string(sample->data.begin(), std::ranges::find(sample->data, 0));
}

template <size_t N>
std::optional<std::array<float, N>> FloatsOf(const KTLMSampleRecord* sample) {
    std::array<float, N> values{};
    // Extra bytes are ignored; with too few, the copy would read past the data.
    if (!sample || sample->type != 'f' || sample->data.size() < sizeof values) return std::nullopt;
    std::memcpy(values.data(), sample->data.data(), sizeof values);
    if (!std::ranges::all_of(values, [](float v) { return std::isfinite(v); })) return std::nullopt;
    return values;
}

/// The camera stores the scalar part first.
std::optional<Quaternion> QuaternionOf(const KTLMSampleRecord* sample) {
    const auto v = FloatsOf<4>(sample);
    if (!v) return std::nullopt;
    return Quaternion{(*v)[1], (*v)[2], (*v)[3], (*v)[0]};
}

int64_t Nanoseconds(double seconds) {
    // Casting a double beyond the range of `int64_t` is undefined, and 9e18 lies just below its
    // limit of about 9.22e18.
    constexpr double kLimit = 9e18;
    return static_cast<int64_t>(std::clamp(seconds * 1e9, -kLimit, kLimit));
}

/// `rate` is a text such as "8X".
float RateRatio(const std::string& rate, Rational frameRate) {
    if (rate.find('X') == std::string::npos) return -1;
    std::puts("found X in string!");
    int factor = 0;
    // `factor` stays 0 when the text does not start with a number, which gives -1 below.
    std::from_chars(rate.data(), rate.data() + rate.size() - 1, factor);
    // Integer division drops the fraction: 30000/1001 gives 29, so "8X" yields 29 / 8 = 3.625.
    const int64_t wholeFramesPerSecond = frameRate.num / frameRate.den;
    return factor != 0 ? static_cast<float>(wholeFramesPerSecond) / static_cast<float>(factor) : -1;
}

/// The records as they were stored.
std::optional<std::vector<FrameOrientation>> ReadRecords(Telemetry::KTLMTimeline& timeline,
                                                         bool withImageOrientation) {
    std::vector<FrameOrientation> records(timeline.GetSampleCount("CORI"));
    for (uint32_t i = 0; i < records.size(); ++i) {
        const auto grav = FloatsOf<3>(timeline.GetSample("GRAV", i));
        const auto iori =
            withImageOrientation ? QuaternionOf(timeline.GetSample("IORI", i)) : Quaternion();
        const KTLMSampleRecord* sample = timeline.GetSample("CORI", i);
        const auto cori = QuaternionOf(sample);
        // A `cori` with a value implies that `sample` is not null, so its time can be read below.
        if (!grav || !iori || !cori) return std::nullopt;
        records[i] = {
            Nanoseconds(sample->time), *cori, *iori, {(*grav)[0], (*grav)[1], (*grav)[2]}};
    }
    return records;
}

template <typename Value>
bool AllAre(const std::vector<FrameOrientation>& records, Value FrameOrientation::*field,
            Value value) {
    return std::ranges::all_of(records, [&](const auto& record) { return record.*field == value; });
}

}  // namespace

OrientationResult ReadOrientationTelemetry(const std::string& path,
                                           std::vector<FrameOrientation>& records) {
    Telemetry::KTLMAssetSourceVideo video;
    if (video.Open(path) != Telemetry::KTLMResult::Success) return OrientationResult::Unusable;

    Telemetry::KTLMTimeline timeline;
    timeline.Open(path);
    timeline.ReadKeys(Telemetry::KTLMSourceMode::UserDataAndTrack,
                      {"RATE", "PRJT", "CORI", "IORI", "GRAV"});
    const uint32_t frames = timeline.GetSampleCount("CORI");
    const std::optional<std::string> rate = TextOf(timeline.GetSample("RATE", 0));
    const std::optional<std::string> projection = TextOf(timeline.GetSample("PRJT", 0));
    if (frames == 0 || timeline.GetSampleCount("IORI") != frames ||
        timeline.GetSampleCount("GRAV") != frames || !rate) {
        return OrientationResult::Unusable;
    }

    const float rateRatio = RateRatio(*rate, video.GetFrameRate().frameRate);
    if (!projection) return OrientationResult::Unusable;
    // For a projection that starts with "FSFB" the IORI samples are not read and each record gets
    // the identity, though their number must still match.
    auto stored = ReadRecords(timeline, !projection->starts_with("FSFB"));
    if (!stored || AllAre(*stored, &FrameOrientation::cori, kZero) ||
        AllAre(*stored, &FrameOrientation::iori, kZero)) {
        return OrientationResult::Unusable;
    }

    records = std::move(*stored);
    Quaternion previous;
    for (FrameOrientation& record : records) {
        // Zeros repeat the last good value, and those at the start become the identity: 0, a, 0,
        // 0, b turns into identity, a, a, a, b.
        if (record.cori == kZero) record.cori = previous;  // It would have no inverse.
        previous = record.cori;
        record.rateRatio = rateRatio;
    }
    // The records are filled in either case; without gravity, `StabilizeFromTelemetry` falls back
    // to `Smooth`.
    return AllAre(records, &FrameOrientation::grav, Vector3()) ? OrientationResult::NoGravity
                                                               : OrientationResult::Success;
}

}  // namespace ZARN
