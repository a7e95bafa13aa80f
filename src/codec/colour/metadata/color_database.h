// Gathers a sample's colour state from its own metadata, the user's settings and the colour files.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "codec/colour/metadata/active_metadata.h"
#include "codec/settings/color_paths.h"

namespace ZARN::Codec {

struct ClockReading {
    std::chrono::milliseconds steady;
    std::chrono::seconds calendar;

    static ClockReading Now();
};

/// One decoder's colour state. A grade stays in force, across clips too, until it is replaced.
/// Other programs may change the settings and files at any time; they are read again after a tenth
/// of a second.
struct DecoderColors : ActiveMetadata {
    // For the decoder's owner to set.
    MetadataBlock overrideBlock;
    bool hostMode = false;  ///< The host has its own default in the settings.
    std::filesystem::path settingsFile = SettingsFile::DefaultPath();
    std::function<ClockReading()> clock = ClockReading::Now;

    ColorPaths paths;
    /// When the settings and files were last read, by both clocks.
    std::optional<std::chrono::milliseconds> lastPathReadClock;
    std::chrono::seconds lastPathReadTime{};
    bool initialised = false;
};

/// Called once before each sample is decoded. `colorSpace` is the decoder's, which the settings
/// and the metadata may change.
void UpdateColorDatabase(DecoderColors& database, std::span<const uint8_t> sample,
                         ColorSpaceFlags& colorSpace);

/// The same for the second view of a sample, from the files that `parent` has just read.
void UpdateColorDatabaseFromParent(DecoderColors& database, const DecoderColors& parent,
                                   std::span<const uint8_t> sample, ColorSpaceFlags& colorSpace);

/// Reads the defaults from the settings, if there are any, and publishes the present frame there.
/// A default that is already known is read again only with `force`.
void SyncColorRegistry(DecoderColors& database, bool force, ColorSpaceFlags& colorSpace);

/// Empties the slot and fills it with the whole file. False if it stays empty.
bool LoadColorDatabaseFile(ColorDatabaseSlot& slot, const std::filesystem::path& path);

}  // namespace ZARN::Codec
