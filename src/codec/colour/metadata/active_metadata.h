// Turns blocks of metadata tuples into the state that steers the image stage.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/colour/metadata/keyframes.h"
#include "codec/colour/metadata/overlay.h"
#include "codec/colour/parameters/buffer_vector.h"
#include "codec/colour/parameters/color_parameters.h"
#include "codec/colour/parameters/view_modes.h"
#include "codec/format/sample_header.h"

namespace ZARN::Codec {

/// Where a block comes from, in rising order of precedence.
enum class MetadataSource {
    Defaults,  ///< The override file's first pass.
    Sample,    ///< The only one that is not trusted.
    Clip,      ///< The clip's files in the colour database.
    Override,  ///< The override files, and the block of the decoder's owner.
};

/// Whom a block is for. One eye's values are relative to those of both.
enum class MetadataChannel { BothEyes, FirstEye, SecondEye };

struct ColorDatabaseSlot {
    enum class State {
        NeverLoaded,
        FromFile,
        FromEyeTuple,  ///< Filled by a "COL1" or "COL2" tuple, which replaces the file for good.
    };

    MetadataBlock block;
    State state = State::NeverLoaded;

    /// What this slot has added to `colorMatrix` and `baseColorMatrix` since they were last set.
    std::array<GradeMatrix, 2> addedToMatrices{};
};

struct ActiveMetadata {
    static constexpr uint32_t kNoFrameNumber = UINT32_MAX;

    ColorParameters parameters;

    uint32_t frameNumber = kNoFrameNumber;
    StereoPacking pf3d = StereoPacking::None;
    uint32_t crosstalkLeft = 0;  ///< In 65536ths.
    uint32_t crosstalkRight = 0;
    AspectRatio pixelRatio;
    std::array<uint32_t, 2> mixValues{};  ///< The checkerboard behind transparent pixels.
    bool clsl = false;
    ColorSpaceFlags metadataColorSpaceFlags{};  ///< Unless 0, overrules the sample's header.

    OverlaySettings overlay;
    std::vector<KeyframeTrack> keyframeTracks;
    /// The latest of each kind of block that was applied; 64 at most, and none that there was no
    /// memory for.
    std::vector<BufferVector<uint8_t>> savedBlocks;
    BufferAllocator* allocator = nullptr;  ///< Of the saved blocks; null for the heap.

    std::array<std::array<ColorDatabaseSlot, 3>, 4> slots;

    ColorDatabaseSlot& Slot(MetadataSource source, MetadataChannel channel) {
        return slots[static_cast<size_t>(source)][static_cast<size_t>(channel)];
    }
    const ColorDatabaseSlot& Slot(MetadataSource source, MetadataChannel channel) const {
        return slots[static_cast<size_t>(source)][static_cast<size_t>(channel)];
    }
};

/// Acts on every tuple that it knows. Any bytes are safe, and numbers that are not finite are
/// ignored. Only a trusted source can ask for an export, and never from inside a keyframe.
void ApplyMetadataBlock(ActiveMetadata& state, std::span<const uint8_t> block,
                        MetadataSource source, MetadataChannel channel = MetadataChannel::BothEyes);

/// Derives each eye's `frameZoom` from its framing, for a picture of this shape.
void UpdateFrameZoom(ColorParameters& parameters, AspectRatio aspect);

/// Replaces the saved blocks by those of `parent`, or by none.
void CopyParentMetadata(ActiveMetadata& state, const ActiveMetadata* parent);

}  // namespace ZARN::Codec
