#include "codec/colour/metadata/keyframes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "codec/pixel/samples.h"

namespace ZARN::Codec {
namespace {

constexpr auto kFloatType = static_cast<TupleType>('f');

bool IsTurningPoint(float before, float at, float after) {
    return (at > before && at > after) || (at < before && at < after);
}

/// How far a value has come from `current` to `next` at time `t` of 0 to 1. It starts and stops
/// gently, except as far as it is already moving or will go on moving.
float EasedWeight(float t, float previous, float current, float next, float further) {
    constexpr float kQuarterTurn = 1.570796F;
    constexpr float kHalfTurn = 3.14159F;
    const float both = (std::sin(t * kHalfTurn - kQuarterTurn) + 1) / 2;

    const float arriving = std::abs(previous - current);
    const float own = std::abs(next - current);
    const float leaving = std::abs(further - next);
    bool turns = IsTurningPoint(previous, current, next);
    if (arriving == 0) {
        turns = leaving == 0 || IsTurningPoint(current, next, further);
    } else if (leaving != 0) {
        turns = turns && (current > next) == (further > next);
    }
    if (turns) return both;

    const float easeIn = std::sin(t * kQuarterTurn - kQuarterTurn) + 1;
    const float easeOut = std::sin(t * kQuarterTurn);
    return (easeIn * leaving + easeOut * arriving + both * own) / (arriving + own + leaving);
}

/// Nothing if the two blocks are not made of the same tuples.
std::optional<MetadataBlock> EaseTowardsNext(const KeyframeTrack& track, float t) {
    MetadataBlock eased = track.current.block;
    auto next = MetadataTuples(track.next.block).begin();
    for (const MetadataTuple& current : MetadataTuples(track.current.block)) {
        if (next == std::default_sentinel || next->code != current.code ||
            next->type != current.type || next->data.size() != current.data.size()) {
            return std::nullopt;
        }
        const auto offset = static_cast<size_t>(current.data.data() - track.current.block.data());
        const auto valueIn = [&](const Keyframe& other, float otherwise) {
            if (offset + sizeof(float) > other.block.size()) return otherwise;
            return LoadWord<float>(&other.block[offset], 0);
        };
        const float further =
            track.pending.key != 0 ? valueIn(track.pending, next->Float()) : next->Float();
        const float weight = EasedWeight(t, valueIn(track.previous, current.Float()),
                                         current.Float(), next->Float(), further);
        const size_t floats = current.type == kFloatType ? current.data.size() / sizeof(float) : 0;
        for (size_t i = 0; i < floats; ++i) {
            StoreWord(&eased[offset], static_cast<int>(i),
                      (1 - weight) * current.Float(i) + weight * next->Float(i));
        }
        ++next;
    }
    return eased;
}

}  // namespace

uint32_t TimecodeToFrame(std::string_view text, uint32_t frameRate) {
    uint32_t rate = frameRate == 0 ? 24 : frameRate;
    if (rate == 23 || rate == 29 || rate == 59) ++rate;
    const uint32_t framesPerCount = frameRate == 50 || frameRate == 59 ? 2 : 1;

    unsigned hours = 0, minutes = 0, seconds = 0, frames = 0;
    if (std::sscanf(std::string(text).c_str(), "%2u:%2u:%2u:%2u", &hours, &minutes, &seconds,
                    &frames) != 4) {
        return 0;
    }
    return ((hours * 60 + minutes) * 60 + seconds) * rate + frames * framesPerCount;
}

KeyframeTrack* StoreKeyframe(std::vector<KeyframeTrack>& tracks, uint32_t trackId,
                             uint32_t trackWord, const Keyframe& keyframe, uint32_t now) {
    if (keyframe.block.size() > KeyframeTrack::kMaxBlockSize) return nullptr;
    const auto found = std::ranges::find(tracks, trackId, &KeyframeTrack::trackId);
    if (found == tracks.end()) {
        if (tracks.size() == KeyframeTrack::kMaxTracks) return nullptr;
        return &tracks.emplace_back(KeyframeTrack{trackId, trackWord, keyframe, keyframe});
    }

    KeyframeTrack& track = *found;
    const bool canBeNext =
        track.next.key == 0 && keyframe.block.size() == track.current.block.size();
    const bool reached = keyframe.key <= now && track.current.key <= keyframe.key;
    if (reached || (keyframe.key >= now && track.current.block.empty())) {
        track = {trackId, track.trackWord, track.current, keyframe};
    } else if (canBeNext && (keyframe.key < now || keyframe.key > track.current.key)) {
        track.next = keyframe;
    } else if (keyframe.key < now) {
        return nullptr;
    } else if (track.pending.key == 0) {
        track.pending = keyframe;
    }
    return &track;
}

std::optional<MetadataBlock> InterpolateKeyframes(std::vector<KeyframeTrack>& tracks,
                                                  const MetadataTuple& tuple,
                                                  const FrameClock& clock) {
    constexpr size_t kTrackWordsSize = 8;
    if (tuple.data.size() < kTrackWordsSize) return std::nullopt;
    const std::span<const uint8_t> keyed = tuple.data.subspan(kTrackWordsSize);
    const auto when = MetadataTuples(keyed).begin();
    if (when == std::default_sentinel) return std::nullopt;
    const bool byTimecode = when->code == TupleCode("TIMC");
    if (!byTimecode && when->code != TupleCode("UFRM")) return std::nullopt;

    const std::span<const uint8_t> block = keyed.subspan(when->whole.size());
    const Keyframe keyframe{
        byTimecode ? TimecodeToFrame(when->Text(), clock.frameRate) : when->Word(),
        {block.begin(), block.end()}};
    const uint32_t now =
        byTimecode ? TimecodeToFrame(clock.timecode, clock.frameRate) : clock.frameNumber;
    const KeyframeTrack* track = StoreKeyframe(tracks, tuple.Word(0), tuple.Word(1), keyframe, now);
    if (!track) return std::nullopt;

    const uint32_t elapsed = now - track->current.key;
    const uint32_t length = track->next.key - track->current.key;
    if (track->next.key == 0 || elapsed == 0 || elapsed >= length) return track->current.block;
    return EaseTowardsNext(*track, static_cast<float>(elapsed) / static_cast<float>(length));
}

}  // namespace ZARN::Codec
