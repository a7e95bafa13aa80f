#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "pipeline/media_types.h"
#include "pipeline/result_code.h"

namespace ZARN {

enum class EngineMode : uint32_t { Preview = 0, Export = 1 };

/// The whole configuration of one engine. The host writes one record; the session works from a
/// copy taken at each start or apply. Nothing is checked on the way in, so an enumeration may hold
/// a value that has no name.
struct Settings {
    EngineMode mode = EngineMode::Preview;
    uint32_t features = 0;       ///< `ZARN_FEATURE_` bits.
    uint32_t stabilization = 0;  ///< `ZARN_STABILIZATION_` bits.
    Microseconds startTime{0};
    Microseconds endTime{0};
    std::u16string inputPath;
    /// The name of the host's working directory at the call that handed these settings over, by
    /// which the export looks its data files up; empty when it could not be found.
    std::filesystem::path workingDirectory;

    uint64_t targetView = 0;  ///< The preview's window.

    std::u16string targetPath;
    ContainerFormat container = ContainerFormat::Mpeg4;
    BitstreamFormat codec = BitstreamFormat::H264;
    AudioMode audio = AudioMode::Aac;
    uint32_t width = 0;
    uint32_t height = 0;

    // An empty callback is skipped.
    std::function<void()> onStarted;
    std::function<void(Microseconds position, Microseconds total)> onProgressed;
    std::function<void()> onFinished;
    std::function<void(ResultCode code, const std::string& message)> onError;
};

}  // namespace ZARN
