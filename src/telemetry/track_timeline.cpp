#include "telemetry/track_timeline.h"

#include <algorithm>
#include <utility>

#include "telemetry/klv_samples.h"
#include "telemetry/klv_types.h"

namespace ZARN::Telemetry {
namespace {

constexpr size_t kLongestTypeText = 32;

/// The stored bits of each element of the entry `key` that precedes the current one.
std::vector<uint64_t> PrecedingValues(const KlvStream& stream, std::string_view key) {
    std::vector<uint64_t> values;
    if (const std::optional<KlvStream> entry = KlvFindPrevious(stream, key)) {
        const ByteSpan data = KlvEntryData(*entry);
        const size_t size = KlvEntryIsCompressed(*entry) ? 0 : KlvTypeSize(KlvEntryType(*entry));
        for (size_t at = 0; size != 0 && at + size <= data.size(); at += size) {
            values.push_back(ReadBigEndian(data, at, size));
        }
    }
    return values;
}

uint64_t FirstOr(const std::vector<uint64_t>& values, uint64_t fallback) {
    return values.empty() ? fallback : values.front();
}

KTLMSampleRecord Describe(const KlvStream& stream) {
    KTLMSampleRecord record{
        .stamp = FirstOr(PrecedingValues(stream, "STMP"), 0),
        .key = KlvEntryKey(stream),
        .type = KlvEntryType(stream),
        .elementSize = KlvTypeSize(KlvEntryType(stream)),
        .structSize = KlvEntryStructSize(stream),
        .elementCount = KlvElementCount(stream),
        .totalSamples = static_cast<uint32_t>(FirstOr(PrecedingValues(stream, "TSMP"), 0)),
        .nestLevel = stream.level,
        .deviceName = std::string(stream.deviceName),
        .deviceId = stream.deviceId,
    };
    if (record.type != kKlvComplex) return record;

    record.scale = static_cast<uint32_t>(FirstOr(PrecedingValues(stream, "SCAL"), 1));
    if (const std::optional<KlvStream> type = KlvFindPrevious(stream, "TYPE")) {
        record.typeText = KlvEntryText(*type).substr(0, kLongestTypeText);
        record.elementSize = KlvComplexStructSize(KlvEntryText(*type)) * KlvEntryDataSize(*type);
        if (record.elementSize == 0) record.elementSize = record.structSize;
    }
    return record;
}

bool NeedsScaling(const KlvStream& stream) {
    return KlvEntryType(stream) != kKlvComplex &&
           std::ranges::any_of(PrecedingValues(stream, "SCAL"), [](uint64_t s) { return s != 1; });
}

/// Changes `record` to describe the scaled values.
std::vector<uint8_t> CopyScaled(const KlvStream& stream, KTLMSampleRecord& record) {
    record.type = record.key == KlvKey("GPS5") ? 'd' : 'f';
    record.elementSize = KlvTypeSize(record.type);
    record.structSize = record.elementCount * record.elementSize;
    std::vector<uint8_t> bytes(KlvScaledSamplesByteSize(stream, record.type));
    KlvCopyScaledSamples(stream, bytes, 0, KlvEntryRepeat(stream), record.type);
    return bytes;
}

std::vector<uint8_t> CopyUnscaled(const KlvStream& stream) {
    std::vector<uint8_t> bytes(KlvSamplesByteSize(stream));
    KlvCopySamples(stream, bytes, 0, KlvEntryRepeat(stream));
    return bytes;
}

bool IsStructural(uint32_t key) {
    return key == KlvKey("DEVC") || key == KlvKey("STRM") || key == KlvKey("DVID") ||
           key == KlvKey("DVNM");
}

}  // namespace

void KTLMAssetTrackTimeline::Extract(const KlvStream& stream, PayloadTime time) {
    if (IsStructural(KlvEntryKey(stream)) || !KlvEntryFits(stream)) return;
    KTLMSampleRecord record = Describe(stream);
    std::vector<uint8_t> bytes =
        NeedsScaling(stream) ? CopyScaled(stream, record) : CopyUnscaled(stream);
    if (bytes.empty()) return;

    const uint32_t repeat = KlvEntryRepeat(stream);
    const double span = time.end - time.start;
    const bool whole = record.type == kKlvComplex || record.type == 'c' || record.type == 'u' ||
                       time.start == KTLMUnknownTime;
    record.sampleCount = whole ? repeat : 1;
    if (span > 0.001) record.sampleRate = repeat / span;

    Selection& selection = selections[record.key];
    segments.push_back({std::move(record), std::move(bytes)});
    for (uint32_t i = 0; i < (whole ? 1 : repeat); ++i) {
        selection.samples.push_back({time.start + i * (span / repeat), &segments.back(), i});
    }
    selection.sorted = false;
}

uint32_t KTLMAssetTrackTimeline::GetSampleCount(uint32_t key) const {
    const auto found = selections.find(key);
    return found != selections.end() ? static_cast<uint32_t>(found->second.samples.size()) : 0;
}

std::optional<KTLMSampleRecord> KTLMAssetTrackTimeline::GetSample(uint32_t key, uint32_t index) {
    if (index >= GetSampleCount(key)) return std::nullopt;
    Selection& selection = selections[key];
    if (!std::exchange(selection.sorted, true)) {
        std::ranges::stable_sort(selection.samples, {}, &KTLMAssetSample::time);
    }

    const KTLMAssetSample& sample = selection.samples[index];
    KTLMSampleRecord record = sample.segment->record;
    const size_t size = size_t{record.structSize} * record.sampleCount;
    record.time = sample.time;
    record.data = ByteSpan(sample.segment->bytes).subspan(sample.index * size, size);
    return record;
}

void KTLMAssetTrackTimeline::Clear() {
    selections.clear();
    segments.clear();
}

}  // namespace ZARN::Telemetry
