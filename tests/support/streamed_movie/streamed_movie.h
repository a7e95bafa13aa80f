#pragma once

#include <filesystem>
#include <optional>

#include "movie/file/streaming_writer.h"

namespace ZARN::Testing {

/// A movie of made-up samples, with a sync sample every 30 frames.
struct StreamedMovie {
    uint32_t frames = 600;
    uint32_t timeScale = 30;
    uint32_t frameDuration = 1;
    uint32_t aacPackets = 0;  ///< Of 1024 frames at 48,000 Hz.
    uint32_t telemetrySamples = 20;
    uint32_t telemetryMilliseconds = 1000;  ///< Of each sample.
    std::optional<Movie::TimecodeSettings> timecode;
    uint8_t timecodeRate = 30;
    std::optional<Movie::UserDataAtom> userData;
    uint64_t creationTime = 1000;
};

/// Unlike the bytes of every other sample.
Movie::Bytes MadeUpSample(Movie::FourCC mediaKind, uint32_t index);

/// Writes it with the streaming writer. Throws `std::runtime_error` when that fails.
void WriteStreamedMovie(const std::filesystem::path& path, const StreamedMovie& movie);

/// The header of a movie file. Throws `std::runtime_error` when it cannot be read.
Movie::QuickTimeFile ReadMovieHeader(const std::filesystem::path& path);

}  // namespace ZARN::Testing
