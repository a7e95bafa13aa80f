/*
 * Reads the folders of the colour files from the settings, with a fallback to a shared folder, and
 * builds the paths of single files inside them.
 */
#include "codec/settings/color_paths.h"

#include <cstdlib>

namespace ZARN::Codec {
namespace {

constexpr const char* kNoFolder = "NONE";

std::filesystem::path FileIn(const std::string& folder, std::string_view name) {
    // Without this check an empty folder would give "/name", a path at the root of the file
    // system.
    if (folder.empty() || folder == kNoFolder) return {};
    return folder + "/" + std::string(name);
}

}  // namespace

std::filesystem::path ColorPaths::OverrideFile(std::string_view name) const {
    return FileIn(overridePath, name);
}

std::filesystem::path ColorPaths::LookFile(std::string_view name) const {
    return FileIn(lutPath, name);
}

std::filesystem::path ColorPaths::DatabaseFile(std::string_view name) const {
    return FileIn(lutPath, databaseName + "/" + std::string(name));
}

ColorPaths ReadColorPaths(const std::filesystem::path& settingsFile) {
    const SettingsFile settings = SettingsFile::Open(settingsFile).value_or(SettingsFile());
    ColorPaths paths{.overridePath = settings.Text("OverridePath").value_or(""),
                     .lutPath = settings.Text("LUTPath").value_or(kNoFolder),
                     .databaseName = settings.Text("DBPath").value_or("db")};
    const char* const shared = std::getenv("PUBLIC");
    // A missing "LUTPath" and a stored "NONE" both lead here, and the override folder read above
    // is then replaced too. An empty "LUTPath" does not match and stays empty.
    if (paths.lutPath == kNoFolder && shared && *shared) {
        paths.overridePath = paths.lutPath = std::string(shared) + "/Ondaline/LUTs";
    }
    return paths;
}

}  // namespace ZARN::Codec
