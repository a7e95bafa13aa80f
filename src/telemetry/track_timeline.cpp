/*
 * Keeps samples by key and sorts them only when they are asked for. Adding one merely notes
 * whether it came out of order; the next selection or lookup then sorts that key once. Samples cut
 * from the same entry share one segment, so a record is the segment's description with the
 * sample's own time and slice of bytes filled in.
 */
#include "telemetry/track_timeline.h"

#include <algorithm>
#include <utility>

namespace ZARN::Telemetry {

void KTLMAssetTrackTimeline::AddSample(KTLMAssetSample sample) {
    Selection& selection = selections[sample.segment->description.key];
    if (!selection.samples.empty() && sample.time < selection.samples.back().time) {
        selection.sorted = false;
    }
    selection.samples.push_back(std::move(sample));
}

std::span<const KTLMAssetSample> KTLMAssetTrackTimeline::SelectSamples(uint32_t key) {
    const auto found = selections.find(key);
    if (found == selections.end()) return {};
    Selection& selection = found->second;
    if (!std::exchange(selection.sorted, true)) {
        std::ranges::stable_sort(selection.samples, {}, &KTLMAssetSample::time);
    }
    return selection.samples;
}

std::optional<KTLMSampleRecord> KTLMAssetTrackTimeline::GetSample(uint32_t key, uint32_t index) {
    const std::span<const KTLMAssetSample> samples = SelectSamples(key);
    if (index >= samples.size()) return std::nullopt;

    const KTLMAssetSample& sample = samples[index];
    KTLMSampleRecord record = sample.segment->description;
    const size_t size = size_t{record.structSize} * record.sampleCount;
    record.time = sample.time;
    // With structures of 12 bytes and one to a sample, index 3 starts at byte 36 and ends before
    // 48. The segment must hold bytes for every index that was added.
    record.data = ByteSpan(sample.segment->bytes).subspan(sample.index * size, size);
    return record;
}

uint32_t KTLMAssetTrackTimeline::GetSampleCount(uint32_t key) const {
    const auto found = selections.find(key);
    return found != selections.end() ? static_cast<uint32_t>(found->second.samples.size()) : 0;
}

}  // namespace ZARN::Telemetry
