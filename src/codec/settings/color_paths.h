#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "codec/settings/settings_file.h"

namespace ZARN::Codec {

/// Where the colour files lie. A folder that is empty or "NONE" holds no files: the functions then
/// give an empty path, which cannot be opened.
struct ColorPaths {
    std::string overridePath;
    std::string lutPath;       ///< Holds the looks and the colour database.
    std::string databaseName;  ///< The database's folder inside `lutPath`.

    std::filesystem::path OverrideFile(std::string_view name) const;
    std::filesystem::path LookFile(std::string_view name) const;
    std::filesystem::path DatabaseFile(std::string_view name) const;
};

/// Reads "OverridePath", "LUTPath" and "DBPath" (by default "db"). Without a "LUTPath", both
/// folders are `$PUBLIC/Ondaline/LUTs` if that variable is set.
ColorPaths ReadColorPaths(const std::filesystem::path& settingsFile = SettingsFile::DefaultPath());

}  // namespace ZARN::Codec
