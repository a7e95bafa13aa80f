// Each folder beside this one is a libFuzzer target; tools/fuzz runs them. An input that once found
// a fault is kept in the target's `regressions` folder, and is run again every time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/files.h"

namespace ZARN::Fuzz {

// Defined by each target. Both run in a scratch directory.

/// Valid inputs to start from, made by our own writers.
std::vector<Testing::Bytes> Seeds();
void Run(std::span<const uint8_t> input);

/// The path of a file that holds `bytes` until the next call.
std::string AsFile(std::span<const uint8_t> bytes);

}  // namespace ZARN::Fuzz
