// Blocks of tuples that are keyed to frames, and eased from one key to the next.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "codec/format/metadata.h"

namespace ZARN::Codec {

struct KeyframeTrack {
    static constexpr size_t kMaxTracks = 7;
    static constexpr size_t kMaxBlockSize = 256;

    uint32_t trackId = 0;
    uint32_t trackWord = 0;

    // Frame numbers. 0 in a key that lies ahead means that there is none.
    uint32_t previousKey = 0, currentKey = 0, nextKey = 0, pendingKey = 0;
    MetadataBlock previousBlock, currentBlock, nextBlock, pendingBlock;
};

/// The frame that is being decoded, in both ways in which a key can be given.
struct FrameClock {
    uint32_t frameNumber = 0;
    std::string_view timecode;
    uint32_t frameRate = 0;
};

/// The frames from midnight to "HH:MM:SS:FF"; 0 for any other text.
uint32_t TimecodeToFrame(std::string_view text, uint32_t frameRate);

/// Files the block of frame `key` in its track, as seen from frame `now`. Null if it is refused.
KeyframeTrack* StoreKeyframe(std::vector<KeyframeTrack>& tracks, const MetadataBlock& block,
                             uint32_t trackId, uint32_t trackWord, uint32_t key, uint32_t now);

/// Stores the keyframe in the value of a "CTLp" tuple (the track's id and word, a "TIMC" or "UFRM"
/// tuple, the block) and gives its track's block for the present frame, if there is one.
std::optional<MetadataBlock> InterpolateKeyframes(std::vector<KeyframeTrack>& tracks,
                                                  const MetadataTuple& tuple,
                                                  const FrameClock& clock);

}  // namespace ZARN::Codec
