// Telemetry from movies and stills, and the stabiliser behind it.

#include "harness/fuzzer.h"
#include "scene/stabilization/stabilizer.h"
#include "support/klv/klv_builder.h"
#include "telemetry/timeline.h"

namespace ZARN::Fuzz {

using namespace Testing;

std::vector<Bytes> Seeds() {
    const Bytes packed = {'s', 2, 0, 4, 0, 9, 0, 1, 0x27, 0x1E, 0x28, 0, 0, 0};
    const Bytes sensors = KlvDevice({
        KlvNest("STRM", {KlvText("TYPE", "s[2]F"), KlvEntry("FACE", '?', 8, Bytes(16, 1))}),
        KlvNest("STRM", {KlvNumbers("SCAL", 's', 1, {4}), KlvEntry("SHUT", '#', 1, packed)}),
        KlvNest("STRM",
                {KlvNumbers("SCAL", 'l', 1, {1, 2}), KlvNumbers("MTRX", 'f', 4, {2, 0, 0, 1}),
                 KlvText("ORIN", "Yx"), KlvText("ORIO", "XY"), KlvNumbers("GPS5", 'l', 2, {3, 4})}),
    });
    TelemetryMovie oriented = OrientationMovie(std::vector<FrameTelemetry>(6));
    oriented.userData = KlvUserData("EACO", "8X");
    return {oriented.Build(), TelemetryMovie{{sensors, sensors, sensors}, sensors, 2, true}.Build(),
            TelemetryJpeg(sensors)};
}

void Run(std::span<const uint8_t> input) {
    const std::string path = AsFile(input);
    Telemetry::KTLMTimeline timeline;
    timeline.Open(path);
    timeline.ReadKeys(Telemetry::KTLMSourceMode::UserDataAndTrack, {});
    for (const char* key : {"FACE", "SHUT", "GPS5", "PRJT"}) {
        if (const auto* sample = timeline.GetSample(key, timeline.GetSampleCount(key) - 1)) {
            [[maybe_unused]] const Bytes copy(sample->data.begin(), sample->data.end());
        }
    }

    std::vector<Quaternion> orientations;
    StabilizeFromTelemetry(path, StabilizationMode{static_cast<uint32_t>(input.size() % 5)},
                           orientations);
}

}  // namespace ZARN::Fuzz
