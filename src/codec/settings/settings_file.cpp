/*
 * Reads and rewrites a text file of name=value lines. Open turns the lines into a map, from which
 * Text and Number answer without touching the file again. Write works on the raw lines instead, so
 * that those it does not set pass through unchanged, and swaps in the finished file by renaming.
 * Values are escaped on the way out and unescaped on the way in.
 */
#include "codec/settings/settings_file.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string_view>
#include <vector>

namespace ZARN::Codec {
namespace {

namespace fs = std::filesystem;

// The whole text must be digits: an empty text, a sign, a trailing space or a number above 32 bits
// gives nothing.
std::optional<uint32_t> ParseNumber(std::string_view digits, int base) {
    uint32_t number = 0;
    const char* const end = digits.data() + digits.size();
    const std::from_chars_result result = std::from_chars(digits.data(), end, number, base);
    if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
    return number;
}

/// Values come from samples too, so no byte of one may start a new line.
std::string Escape(std::string_view value) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::string text;
    // The byte must be unsigned: as a negative char, anything from 0x80 up would count as a
    // control character and index outside kDigits.
    for (const unsigned char byte : value) {
        if (byte == '\\') {
            text += "\\\\";
        } else if (byte < ' ' || byte == 0x7F) {
            text += {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 15]};
        } else {
            text += static_cast<char>(byte);
        }
    }
    return text;
}

// Never fails: a broken escape such as \xZZ is kept as it stands. A doubled backslash is consumed
// as a unit, so an x41 after it stays text.
std::string Unescape(std::string_view text) {
    std::string value;
    while (!text.empty()) {
        const bool hasDigits = text.starts_with("\\x") && text.size() >= 4;
        const auto byte = hasDigits ? ParseNumber(text.substr(2, 2), 16) : std::nullopt;
        value += byte ? static_cast<char>(*byte) : text.front();
        text.remove_prefix(byte ? 4 : text.starts_with("\\\\") ? 2 : 1);
    }
    return value;
}

std::optional<std::vector<std::string>> ReadLines(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        if (line.ends_with('\r')) line.pop_back();
        lines.push_back(line);
    }
    // Reading to the end sets eof, even for an empty file. A file that could not be opened or
    // broke off midway has not set it and must not pass for a short one.
    if (!file.eof()) return std::nullopt;
    return lines;
}

bool ReplaceFile(const fs::path& path, const std::vector<std::string>& lines) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    // The file lies in the same folder so that the rename stays within one file system. The random
    // suffix keeps two writers from sharing it.
    const fs::path temporary = path.string() + "." + std::to_string(std::random_device()());
    std::ofstream file(temporary);
    for (const std::string& line : lines) file << line << '\n';
    // Closing flushes the last data, so a full disk may show only now. It must come before the
    // test of the stream.
    file.close();
    if (file) fs::rename(temporary, path, error);
    if (file && !error) return true;
    fs::remove(temporary, error);
    return false;
}

fs::path FolderFromEnvironment(const char* variable) {
    const char* const folder = std::getenv(variable);
    return folder && fs::path(folder).is_absolute() ? folder : "";
}

}  // namespace

fs::path SettingsFile::DefaultPath() {
    const fs::path name = "Ondaline/ColorProcessing.conf";
    if (const fs::path base = FolderFromEnvironment("XDG_CONFIG_HOME"); !base.empty()) {
        return base / name;
    }
    const fs::path home = FolderFromEnvironment("HOME");
    return home.empty() ? home : home / ".config" / name;
}

std::optional<SettingsFile> SettingsFile::Open(const fs::path& path) {
    const auto lines = ReadLines(path);
    if (!lines) return std::nullopt;
    SettingsFile settings;
    for (const std::string& line : *lines) {
        const size_t separator = line.find('=');
        if (separator == std::string::npos) continue;
        // Only the first = separates, so a value may contain more of them. When a name occurs
        // twice, the last line wins.
        settings.values[line.substr(0, separator)] = Unescape(line.substr(separator + 1));
    }
    return settings;
}

bool SettingsFile::Write(const Values& values, const fs::path& path) {
    auto lines = ReadLines(path);
    std::error_code error;
    // A file that exists but cannot be read is left alone, since replacing it would lose its other
    // lines.
    if (path.empty() || (!lines && fs::exists(path, error))) return false;
    if (!lines) lines.emplace();

    for (const auto& [name, value] : values) {
        const std::string start = name + "=";
        // Removes every line of that name, duplicates included, so a changed setting moves to the
        // end.
        std::erase_if(*lines, [&](const std::string& line) { return line.starts_with(start); });
        lines->push_back(start + Escape(value));
    }
    return ReplaceFile(path, *lines);
}

std::optional<std::string> SettingsFile::Text(const std::string& name) const {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

std::optional<uint32_t> SettingsFile::Number(const std::string& name) const {
    // A missing name becomes an empty text, which ParseNumber rejects.
    const std::string text = Text(name).value_or("");
    return text.starts_with("0x") ? ParseNumber(text.substr(2), 16) : ParseNumber(text, 10);
}

}  // namespace ZARN::Codec
