#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace ZARN::Testing {

using Bytes = std::vector<uint8_t>;

// These throw `std::runtime_error` when they fail.

Bytes ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

/// A number that tells bytes apart, for a process that reports on a file to another (FNV-1a).
uint64_t Fingerprint(std::span<const uint8_t> bytes);

}  // namespace ZARN::Testing
