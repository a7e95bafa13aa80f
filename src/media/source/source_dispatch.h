#pragma once

#include <memory>
#include <optional>
#include <string>

#include "media/source/source_stream.h"
#include "pipeline/render.h"

namespace ZARN {

/// The feature bit that asks decoders to hand over their pictures as textures.
inline constexpr uint32_t kFeatureGpuFrames = 1U << 0;

/// What a source file is, as its first bytes tell.
enum class SourceKind : uint32_t { Still, Movie };

/// The input side of an engine: recognises a file, describes it and opens its streams, which may
/// outlive the dispatch. One thread at a time may use it.
class MediaSourceDispatch {
public:
    enum class OpenResult : uint32_t { Opened = 0, Unreadable = 1, Unrecognized = 2 };

    explicit MediaSourceDispatch(std::weak_ptr<Render> render, Pacing pacing = Pacing::EveryFrame)
        : render(std::move(render)), pacing(pacing) {}

    /// What the first bytes of the file at `filePath` say it is, when they say it is one that can
    /// be opened; nothing else of the file is read.
    static std::optional<SourceKind> Recognize(const std::u16string& filePath);

    /// Once, and successfully before anything else. Only a regular file, or a link to one, is
    /// opened, and nothing waits on whatever else lies at the path (`Unreadable`). What the
    /// reader's constructor throws passes through.
    OpenResult Open(const std::u16string& filePath, uint32_t featureBits);

    const std::u16string& GetPath() const { return path; }
    Microseconds GetDuration() const { return reader->GetDuration(); }
    FrameRate GetFrameRate() const { return reader->GetFrameRate(); }
    uint64_t GetStreamCount(StreamType type) const { return reader->GetStreamCount(type); }
    FrameSize GetFrameSize(uint64_t index, StreamType type) const {
        return reader->GetFrameSize(type, index);
    }
    MediaSubtype GetMediaSubtype(StreamType type, uint64_t index) const {
        return reader->GetMediaSubtype(type, index);
    }
    std::shared_ptr<const MediaType> GetMediaType(StreamType type, uint64_t index) const {
        return reader->GetMediaType(type, index);
    }

    /// False when there are none.
    bool CanDecodeAllVideoStreams() const;

    /// A `CompressedMediaSourceStream` or a `MediaSourceStream`; null when no decoder takes the
    /// stream. Throws `InvalidParameterException` for a bad index, and what the decoder throws.
    std::shared_ptr<AssetProvider> OpenStream(uint64_t index, StreamType type, bool compressed);

    /// Streams opened from now on write a line to "DecodeLog.txt" for each `GetState`.
    void EnableDecodeLog();

private:
    struct DecodeLog;
    class SyncLog;

    static std::unique_ptr<std::ostringstream> MakeSyncLog(std::shared_ptr<DecodeLog> log,
                                                           std::string prefix);

    std::weak_ptr<Render> render;
    Pacing pacing;
    std::shared_ptr<Lockstep> lockstep = std::make_shared<Lockstep>();
    uint32_t features = 0;
    std::u16string path;
    std::shared_ptr<BaseMediaReader> reader;
    std::shared_ptr<DecodeLog> decodeLog;
};

}  // namespace ZARN
