// The settings that reach an encoder as metadata tuples: from its caller, and from the user's
// colour files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "codec/encoder/environment.h"
#include "codec/encoder/frame_metadata.h"
#include "codec/encoder/input/input_picture.h"

namespace ZARN::Codec {

/// These last until another tuple changes them.
struct ColorSettings {
    InputSettings input;
    uint32_t presentationWidth = 0;
    uint32_t presentationHeight = 0;
    bool ignoreColorDatabase = false;
};

void MergeColorDatabase(ColorSettings& settings, std::span<const uint8_t> tuples);

/// How two views share one picture.
enum class ViewPacking : uint16_t { None = 0, Stacked = 1, SideBySide = 2, Interleaved = 3 };

/// Which views a frame holds, and where. This says how far the frame reaches in memory, so it comes
/// only from the metadata that the caller hands in with that frame.
struct ViewSettings {
    static constexpr int kMaxViews = 2;

    bool channelSettingsGiven = false;
    int channelCount = 1;       ///< The number of views.
    int currentChannel = 0;     ///< 1 if the only view is the second eye's.
    uint32_t channelGap = 0;    ///< Rows between two views that follow each other.
    bool bothChannels = false;  ///< Both views lie in one picture, and are encoded as one.
    ViewPacking channelMix = ViewPacking::None;
    uint16_t channelMixValue = 0;  ///< The mix's parameter, which no packing has a use for.
};

ViewSettings ReadViewSettings(const EncoderMetadata& metadata);

/// The user's "defaults.colr" and "override.colr". A file that is missing, unreadable or longer
/// than 4096 bytes counts as empty.
class ColorDatabase {
public:
    /// Reads the files again if that was last done over 200 ms ago, and merges both.
    void ReloadColorDatabase(ColorSettings& settings, const EncoderEnvironment& environment);

private:
    ColorPaths paths;
    std::optional<EncoderEnvironment::Clock::time_point> colorReloadTime;
    MetadataBlock defaultsColr;
    MetadataBlock overrideColr;
};

}  // namespace ZARN::Codec
