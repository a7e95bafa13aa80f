#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <vector>

#include "media/export/media_writer.h"

namespace ZARN {

/// Writes an MPEG-4 movie whose tracks are in the order in which their writers were made. A
/// failure to write is a `ServiceUnavailableException`.
class VideoWriter final : public BaseMediaWriter {
public:
    /// `path` names the movie in reports; the file itself comes to `Begin`.
    explicit VideoWriter(std::filesystem::path path) : path(std::move(path)) {}

    std::shared_ptr<BaseMediaStreamWriter> CreateStreamWriter(StreamType type,
                                                              bool compressed) override;
    /// Empties the file. Throws `FileNotFoundException` when it cannot.
    void Begin(Platform::File file) override;
    void Finalize() override;
    bool HasPictures() const override;

private:
    class SinkReceiver;

    struct Track {
        bool copied = false;
        Movie::TrackFormat format;  ///< Constant once the writer has begun.

        // Guarded by `lock`.
        Microseconds latest{0};
        bool written = false;
        bool ended = false;
    };

    void WriteSample(size_t track, std::span<const uint8_t> bytes,
                     const Movie::SampleTiming& timing);
    void ReportProgress(size_t track, Microseconds time);
    void EndTrack(size_t track);
    bool AwaitEncodedTracks(Microseconds time, std::chrono::milliseconds limit);

    Movie::Muxer& Opened() const;

    const std::filesystem::path path;
    std::unique_ptr<Movie::Muxer> muxer;  ///< Made by `Begin`.
    std::vector<Track> tracks;
    mutable std::mutex lock;
    std::condition_variable advanced;
};

}  // namespace ZARN
