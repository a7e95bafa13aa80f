#pragma once

#include <deque>
#include <string>

#include "media/source/interfaces.h"

namespace ZARN {

namespace Movie {
class Demuxer;
}

/// An MP4 or QuickTime movie. Its video and its sound tracks are each listed last first.
class VideoReader final : public BaseMediaReader {
public:
    static bool Probe(std::span<const uint8_t> head);

    /// Throws `FileNotFoundException` for a movie that cannot be opened or indexed, and
    /// `ServiceUnavailableException` for video without a frame rate.
    explicit VideoReader(std::u16string path);

    Microseconds GetDuration() const override;
    /// That of the file's last video track.
    FrameRate GetFrameRate() const override { return frameRate; }
    uint64_t GetStreamCount(StreamType type) const override { return ListOf(type).size(); }
    std::shared_ptr<const MediaType> GetMediaType(StreamType type, uint64_t index) const override;
    std::shared_ptr<BaseMediaStreamReader> CreateStreamReader(StreamType type,
                                                              uint64_t index) const override;

private:
    class VideoStreamReader;

    struct StreamInfo {
        uint32_t track = 0;
        std::shared_ptr<const MediaType> mediaType;
    };

    const std::deque<StreamInfo>& ListOf(StreamType type) const;

    std::u16string path;
    std::shared_ptr<const Movie::Demuxer> demuxer;
    FrameRate frameRate;
    std::deque<StreamInfo> videoStreams;
    std::deque<StreamInfo> audioStreams;
};

}  // namespace ZARN
