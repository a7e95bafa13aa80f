/*
 * Runs the `mediainfo` program on a file and turns its text report into fields that can be looked
 * up by stream kind, index and name. All the work happens in the constructor; the lookups only
 * read the stored result.
 */
#include "support/mediainfo/mediainfo.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace ZARN::Testing {
namespace {

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    // A single quote cannot be escaped inside single quotes, so the text is closed, given an
    // escaped quote and reopened: it's becomes 'it'\''s'.
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string OutputOf(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::string output;
    for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe)) output += static_cast<char>(c);
    // The shell starts even if the program is missing, so that case shows up here as a non-zero
    // exit status and not as a null pipe.
    if (pclose(pipe) != 0) throw std::runtime_error("failed: " + command);
    return output;
}

}  // namespace

MediaInfo::MediaInfo(const std::filesystem::path& path) {
    std::istringstream report(OutputOf("LC_ALL=C.UTF-8 mediainfo --Full --Language=raw " +
                                       ShellQuoted(std::filesystem::absolute(path))));
    Fields* stream = nullptr;
    for (std::string line; std::getline(report, line);) {
        const size_t colon = line.find(": ");
        if (line.empty()) {
            stream = nullptr;
        } else if (!stream) {
            // The first line after a gap is a heading. Cutting at the space files "Audio #2" under
            // "Audio", in order of appearance.
            stream = &streams[line.substr(0, line.find(' '))].emplace_back();
        } else if (colon != std::string::npos && colon > 0) {
            // Names are padded with spaces up to the colon. Splitting at the first ": " keeps
            // later colons in the value, and `emplace` keeps the first value of a repeated name.
            const std::string name = line.substr(0, line.find_last_not_of(' ', colon - 1) + 1);
            stream->emplace(name, line.substr(colon + 2));
        }
    }
}

size_t MediaInfo::Count(const std::string& kind) const {
    return streams.contains(kind) ? streams.at(kind).size() : 0;
}

std::string MediaInfo::Get(const std::string& kind, const std::string& field, size_t n) const {
    if (n >= Count(kind)) return "";
    const Fields& fields = streams.at(kind)[n];
    return fields.contains(field) ? fields.at(field) : "";
}

}  // namespace ZARN::Testing
