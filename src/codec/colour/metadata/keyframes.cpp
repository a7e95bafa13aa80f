/*
 * Keeps keyed blocks in tracks and works out the block that holds at the present frame.
 * InterpolateKeyframes reads the key from a tuple, has StoreKeyframe file the block among its
 * track's previous, current, next and pending ones, and then either holds the current block or
 * lets EaseTowardsNext mix it with the next. The tracks belong to the caller and carry over
 * between calls, since a mix needs keys that arrived earlier.
 */
#include "codec/colour/metadata/keyframes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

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
        // With no movement before this stretch, the symmetric curve fits if there is none after it
        // either, or if the value turns back at `next`. Values of 1, 1, 3, 2 turn at 3; values of
        // 1, 1, 3, 4 go on and get the mixed curve.
        turns = leaving == 0 || IsTurningPoint(current, next, further);
    } else if (leaving != 0) {
        turns = turns && (current > next) == (further > next);
    }
    if (turns) return both;

    const float easeIn = std::sin(t * kQuarterTurn - kQuarterTurn) + 1;
    const float easeOut = std::sin(t * kQuarterTurn);
    // Each curve counts by the size of the step it belongs to. For 0, 1, 2, 2 at t = 0.5,
    // `arriving` and `own` are 1 and `leaving` is 0, so the weight is (0.707 + 0.5) / 2, about
    // 0.60. The divisor cannot be 0, because two still neighbours have already returned `both`.
    return (easeIn * leaving + easeOut * arriving + both * own) / (arriving + own + leaving);
}

/// Nothing if the two blocks are not made of the same tuples.
std::optional<MetadataBlock> EaseTowardsNext(const KeyframeTrack& track, float t) {
    MetadataBlock eased = track.currentBlock;
    auto next = MetadataTuples(track.nextBlock).begin();
    for (const MetadataTuple& current : MetadataTuples(track.currentBlock)) {
        if (next == std::default_sentinel || next->code != current.code ||
            next->type != current.type || next->data.size() != current.data.size()) {
            return std::nullopt;
        }
        const auto offset = static_cast<size_t>(current.data.data() - track.currentBlock.data());
        const auto valueIn = [&](const MetadataBlock& other, float otherwise) {
            if (offset + sizeof(float) > other.size()) return otherwise;
            return LoadWord<float>(&other[offset], 0);
        };
        const float further =
            track.pendingKey != 0 ? valueIn(track.pendingBlock, next->Float()) : next->Float();
        // One weight, taken from the tuple's first float, serves all its floats, so that they move
        // in step.
        const float weight = EasedWeight(t, valueIn(track.previousBlock, current.Float()),
                                         current.Float(), next->Float(), further);
        // Tuples of other types get no floats to mix and keep the current key's value until the
        // next key is reached.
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
    // Timecode counts whole frames, so 23, 29 and 59 are rounded up: "00:01:00:10" at 29 is 60 *
    // 30 + 10 = 1810. At 50 each count stands for two frames, so "00:00:01:10" is 50 + 20 = 70.
    if (rate == 23 || rate == 29 || rate == 59) ++rate;
    const uint32_t framesPerCount = frameRate == 50 || frameRate == 59 ? 2 : 1;

    unsigned hours = 0, minutes = 0, seconds = 0, frames = 0;
    if (std::sscanf(std::string(text).c_str(), "%2u:%2u:%2u:%2u", &hours, &minutes, &seconds,
                    &frames) != 4) {
        return 0;
    }
    return ((hours * 60 + minutes) * 60 + seconds) * rate + frames * framesPerCount;
}

KeyframeTrack* StoreKeyframe(std::vector<KeyframeTrack>& tracks, const MetadataBlock& block,
                             uint32_t trackId, uint32_t trackWord, uint32_t key, uint32_t now) {
    if (block.size() > KeyframeTrack::kMaxBlockSize) return nullptr;
    const auto found = std::ranges::find(tracks, trackId, &KeyframeTrack::trackId);
    if (found == tracks.end()) {
        if (tracks.size() == KeyframeTrack::kMaxTracks) return nullptr;
        // The first key is also its own predecessor, so easing sets out from rest. The returned
        // pointer is into the vector, and adding another track may invalidate it.
        return &tracks.emplace_back(KeyframeTrack{.trackId = trackId,
                                                  .trackWord = trackWord,
                                                  .previousKey = key,
                                                  .currentKey = key,
                                                  .previousBlock = block,
                                                  .currentBlock = block});
    }

    KeyframeTrack& track = *found;
    const bool canBeNext = track.nextKey == 0 && block.size() == track.currentBlock.size();
    const bool reached = key <= now && track.currentKey <= key;
    // A key that has been reached pushes the current one back and empties the slots ahead. With
    // the current key at 10 and `now` at 12, key 20 becomes next and key 30 pending; once `now` is
    // 20, storing key 20 again makes it current.
    if (reached || (key >= now && track.currentBlock.empty())) {
        track.previousKey = std::exchange(track.currentKey, key);
        track.previousBlock = std::exchange(track.currentBlock, block);
        track.nextKey = track.pendingKey = 0;
    } else if (canBeNext && (key < now || key > track.currentKey)) {
        track.nextKey = key;
        track.nextBlock = block;
    } else if (key < now) {
        return nullptr;
    } else if (track.pendingKey == 0) {
        track.pendingKey = key;
        track.pendingBlock = block;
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
    const uint32_t key = byTimecode ? TimecodeToFrame(when->Text(), clock.frameRate) : when->Word();
    const uint32_t now =
        byTimecode ? TimecodeToFrame(clock.timecode, clock.frameRate) : clock.frameNumber;
    const KeyframeTrack* track =
        StoreKeyframe(tracks, {block.begin(), block.end()}, tuple.Word(0), tuple.Word(1), key, now);
    if (!track) return std::nullopt;

    // Unsigned on purpose of the test below: before the current key the difference wraps to a huge
    // number, which exceeds the length to a later key, so the block is held. With keys 10 and 20,
    // frame 15 gives 5 / 10 = 0.5.
    const uint32_t elapsed = now - track->currentKey;
    const uint32_t length = track->nextKey - track->currentKey;
    if (track->nextKey == 0 || elapsed == 0 || elapsed >= length) return track->currentBlock;
    return EaseTowardsNext(*track, static_cast<float>(elapsed) / static_cast<float>(length));
}

}  // namespace ZARN::Codec
