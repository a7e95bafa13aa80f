#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace ZARN::Codec {

/// The user's colour settings, which other programs may read and change at any time.
///
/// Each line of the file is `name=value`. In a value, `\\` is a backslash and `\xNN` any byte; a
/// number is decimal, or hexadecimal after `0x`. Lines without `=` are ignored.
class SettingsFile {
public:
    using Values = std::map<std::string, std::string>;

    /// `Ondaline/ColorProcessing.conf` in `$XDG_CONFIG_HOME` or `~/.config`; empty without either.
    static std::filesystem::path DefaultPath();

    /// A snapshot of the file; nothing if it cannot be read.
    static std::optional<SettingsFile> Open(const std::filesystem::path& path = DefaultPath());

    /// Sets `values` and keeps every other line, creating the file if need be. Readers see the old
    /// file or the new one, never a part. Numbers are given through `std::to_string`.
    static bool Write(const Values& values, const std::filesystem::path& path = DefaultPath());

    std::optional<std::string> Text(const std::string& name) const;
    /// Nothing also for a value that is not a 32-bit number.
    std::optional<uint32_t> Number(const std::string& name) const;

private:
    Values values;
};

}  // namespace ZARN::Codec
