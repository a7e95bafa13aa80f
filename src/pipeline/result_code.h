#pragma once

#include <cstdint>

namespace ZARN {

/// What the host is told. The values are those of the public header.
enum class ResultCode : uint32_t {
    Success = 0,

    FinalisationFailed = 3,
    NoEncoder = 8,
    UnsupportedLayout = 9,
    NoTargetView = 10,
    NoTargetPath = 11,
    NoTargetSize = 12,
    SourceUnavailable = 13,
    TargetUnavailable = 14,
    EmptyTimeRange = 15,
    NoSession = 0xFFFFFFFF,

    // The codes of the exception family. A damaged file shares its value with a failed
    // finalisation.
    FileNotFound = 1,
    FileCorrupted = 3,
    ResourceNotFound = 4,
    ServiceUnavailable = 5,
    InvalidShader = 0x8000,
    InvalidParameter = 0x8001,
    OutOfMemory = 0x8002,
};

[[nodiscard]] constexpr bool Failed(ResultCode code) {
    return code != ResultCode::Success;
}

}  // namespace ZARN
