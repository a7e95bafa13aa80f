/*
 * Turns the entries of a payload into timed samples. `LoadPayload` notes the payload's time and
 * returns a cursor; `ReadStreams` must follow before the next load, since it spreads samples over
 * that time. For each entry that the cursor reaches, `Describe` gathers the properties from the
 * entries before it, and `KTLMAssetSamples` copies the values, scaled if need be, and adds them to
 * the timeline. The samples of one entry share a single segment with its bytes and differ in time
 * and index.
 */
#include "telemetry/asset_track.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "telemetry/klv_samples.h"
#include "telemetry/klv_types.h"

namespace ZARN::Telemetry {
namespace {

constexpr size_t kLongestTypeText = 32;
constexpr double kShortestSpan = 0.001;  ///< In seconds; a shorter payload tells no sample rate.

/// Zeros if the entry cannot be converted.
std::vector<uint8_t> CopyUnscaled(const KlvStream& stream) {
    std::vector<uint8_t> bytes(KlvSamplesByteSize(stream));
    KlvCopySamples(stream, bytes, 0, KlvEntryRepeat(stream));
    return bytes;
}

/// The same as physical values. Changes `description` to match.
std::vector<uint8_t> CopyScaled(const KlvStream& stream, KTLMSampleRecord& description) {
    // The sizes below follow from this type, so it has to be set first. `GPS5` gets elements twice
    // as wide as the other keys: five of them take 40 bytes instead of 20.
    description.type = description.key == KlvKey("GPS5") ? 'd' : 'f';
    description.elementSize = KlvTypeSize(description.type);
    description.structSize = description.elementCount * description.elementSize;
    // The values are already divided, so a reader who applies the scale again must find 1.
    description.scale = 1;
    std::vector<uint8_t> bytes(KlvScaledSamplesByteSize(stream, description.type));
    KlvCopyScaledSamples(stream, bytes, 0, KlvEntryRepeat(stream), description.type);
    return bytes;
}

/// The stored bits of each element of the entry `key` that precedes the current one.
std::vector<uint64_t> PrecedingValues(const KlvStream& stream, std::string_view key) {
    const std::optional<KlvStream> entry = KlvFindPrevious(stream, key);
    const size_t size = entry ? KlvTypeSize(KlvEntryType(*entry)) : 0;
    // A size of 0 would divide by zero below, and more than eight bytes would not fit a value.
    if (size == 0 || size > sizeof(uint64_t)) return {};

    const std::vector<uint8_t> bytes = CopyUnscaled(*entry);
    std::vector<uint64_t> values(bytes.size() / size);
    // On a little-endian machine this fills the low bytes of a zeroed value, without extending the
    // sign: two bytes of 0xFFFF become 65535.
    for (size_t i = 0; i < values.size(); ++i) std::memcpy(&values[i], &bytes[i * size], size);
    return values;
}

uint64_t FirstPrecedingValue(const KlvStream& stream, std::string_view key, uint64_t fallback) {
    const std::vector<uint64_t> values = PrecedingValues(stream, key);
    return values.empty() ? fallback : values.front();
}

KTLMSampleRecord Describe(const KlvStream& stream) {
    // Missing entries get neutral values: a stamp and a total of 0, and a scale of 1. If `SCAL`
    // has a number for each element, only the first is recorded here.
    KTLMSampleRecord description{
        .stamp = FirstPrecedingValue(stream, "STMP", 0),
        .key = KlvEntryKey(stream),
        .type = KlvEntryType(stream),
        .elementSize = KlvTypeSize(KlvEntryType(stream)),
        .structSize = KlvEntryStructSize(stream),
        .elementCount = KlvElementCount(stream),
        .totalSamples = static_cast<uint32_t>(FirstPrecedingValue(stream, "TSMP", 0)),
        .nestLevel = KlvNestLevel(stream),
        .scale = static_cast<uint32_t>(FirstPrecedingValue(stream, "SCAL", 1)),
        .deviceName = std::string(KlvStreamDeviceName(stream)),
        .deviceId = KlvStreamDeviceId(stream),
    };
    if (description.type != kKlvComplex) return description;

    if (const std::optional<KlvStream> type = KlvFindPrevious(stream, "TYPE")) {
        const uint32_t size = KlvComplexStructSize(KlvEntryText(*type)) * KlvEntryDataSize(*type);
        description.typeText = KlvEntryText(*type).substr(0, kLongestTypeText);
        description.elementSize = size != 0 ? size : description.structSize;
    }
    return description;
}

bool NeedsScaling(const KlvStream& stream) {
    // Compares stored bits, so a floating-point 1 counts as a scale. One factor other than 1, as
    // in 1, 1000, 1, is enough to scale the whole entry.
    return KlvEntryType(stream) != kKlvComplex &&
           std::ranges::any_of(PrecedingValues(stream, "SCAL"), [](uint64_t s) { return s != 1; });
}

bool IsStructural(uint32_t key) {
    return key == KlvKey("DEVC") || key == KlvKey("STRM") || key == KlvKey("DVID") ||
           key == KlvKey("DVNM");
}

/// Cuts the entries of one payload into samples, spread evenly over the payload's time.
class KTLMAssetSamples {
public:
    KTLMAssetSamples(KTLMAssetTrackTimeline& timeline, PayloadTime time)
        : timeline(timeline), start(time.start), span(time.end - time.start) {}

    void Extract(KTLMSampleRecord description, const KlvStream& stream) {
        if (IsStructural(description.key) || !KlvEntryFits(stream)) return;
        std::vector<uint8_t> bytes =
            NeedsScaling(stream) ? CopyScaled(stream, description) : CopyUnscaled(stream);
        // The divisions below need a repeat above 0, and an entry without bytes has nothing to
        // give.
        if (bytes.empty()) return;

        const uint32_t repeat = KlvEntryRepeat(stream);
        // Asks for the type after scaling, which may have changed it. An entry kept whole gives
        // one sample that counts all its structures; otherwise each structure is a sample with a
        // count of 1.
        const uint32_t samples = StaysWhole(description.type) ? 1 : repeat;
        description.sampleCount = repeat / samples;
        if (span > kShortestSpan) description.sampleRate = repeat / span;

        const auto segment = std::make_shared<KTLMAssetTrackSegment>(
            KTLMAssetTrackSegment{std::move(description), std::move(bytes)});
        for (uint32_t i = 0; i < samples; ++i) {
            // 200 structures in a payload from 2 s to 3 s land at 2.000, 2.005 and so on up to
            // 2.995. A payload without a time gives one sample, at `start` itself.
            timeline.AddSample({start + i * (span / repeat), segment, i});
        }
    }

private:
    bool StaysWhole(KlvType type) const {
        // Text and complex structures are not cut up, and without a start there is no time to
        // spread samples over.
        return type == kKlvComplex || type == 'c' || type == 'u' || start == KTLMUnknownTime;
    }

    KTLMAssetTrackTimeline& timeline;
    double start;
    double span;
};

}  // namespace

KlvStream KTLMAssetTrack::LoadPayload(PayloadSource& source, uint32_t index) {
    payloadTime = source.GetPayloadTime(index);
    KlvStream stream;
    KlvInitStream(stream, source.ReadPayload(index));
    return stream;
}

KTLMResult KTLMAssetTrack::ReadStreams(KlvStream stream, std::optional<uint32_t> key) {
    const auto advance = [&] {
        return key ? KlvSeekNextKey(stream, *key, KlvLevels::Recurse)
                   : KlvStreamNext(stream, KlvLevels::Recurse);
    };
    KTLMAssetSamples samples(timeline, payloadTime);
    KTLMResult result = KTLMResult::NoStream;
    while (advance() == KlvResult::Success) {
        samples.Extract(Describe(stream), stream);
        // Reaching an entry is enough for success, even if `Extract` adds nothing for it. Without
        // a key, entries such as `SCAL` become samples of their own.
        result = KTLMResult::Success;
    }
    return result;
}

}  // namespace ZARN::Telemetry
