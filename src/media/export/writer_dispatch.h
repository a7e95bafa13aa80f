#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/export/output_stream.h"
#include "pipeline/media_target.h"
#include "platform/os/file.h"

namespace ZARN {

/// The target of an export. The movie is written beside the target path, and takes its place only
/// when `Stop` completes it.
///
/// Name the source, open the target, set the formats and the rate, create the video stream and then
/// the others, connect them, and start.
class MediaWriterDispatch final : public BaseMediaTarget {
public:
    explicit MediaWriterDispatch(std::weak_ptr<Render> render) : render(std::move(render)) {}
    /// Abandons an export that was not stopped.
    ~MediaWriterDispatch() override;

    static std::vector<ContainerFormat> GetSupportedContainerFormats();
    static std::vector<BitstreamFormat> GetSupportedBitstreamFormats();
    /// Whether an encoder takes the format, and the device can draw pictures of its size.
    bool CanEncode(BitstreamFormat bitstream, const VideoFormat& format) const;
    static std::u16string MakeTempPath(const std::u16string& target) { return target + u".tmp"; }
    /// Where a movie with PCM sound is remuxed, before it takes the target's place.
    static std::u16string MakeRemuxPath(const std::u16string& target) {
        return target + u".remux.tmp";
    }

    /// Creates the temporary movie, and holds it until it has taken the target's place or been
    /// discarded. False, with nothing written, when the container format is unknown, the file
    /// cannot be created, another export holds it or the remux file beside it, the target is not
    /// valid UTF-16, or the target or a file beside it leads to the source.
    [[nodiscard]] bool Open(const std::u16string& target);

    void SetSourcePath(const std::u16string& path) override { sourcePath = path; }
    void SetDuration(Microseconds length) override { duration = length; }
    void SetSize(uint32_t newWidth, uint32_t newHeight);
    void SetContainerFormat(ContainerFormat format) { containerFormat = format; }
    void SetBitstreamFormat(BitstreamFormat format) { bitstreamFormat = format; }
    void SetAudioMode(AudioMode mode) { audioMode = mode; }

    bool SupportsCompressedStreams() const override { return true; }
    /// Throws `InvalidParameterException` before `Open`, and for an unknown bitstream format.
    std::shared_ptr<AssetReceiver> CreateInputStream(StreamType type, bool compressed) override;
    void RemoveInputStream(const std::shared_ptr<AssetReceiver>& receiver) override;

    /// Throws `ServiceUnavailableException` when an encoder cannot be set up, `CanEncode` among the
    /// reasons.
    ResultCode Start() override;
    ResultCode Pause() override;
    /// Completes the movie. After a failure, another call goes on from the step that failed, if
    /// that can be repeated. An export that has reported a failure, or has not written a picture,
    /// is discarded and leaves the target as it was; one that ended without a picture fails. The
    /// target is replaced only by a movie that is whole, and only once "udta360.data" has been
    /// read.
    ResultCode Stop() override;

private:
    enum class WriterState {
        Idle,     ///< There is nothing to complete.
        Writing,  ///< Running or paused.
        Muxed,    ///< The temporary movie is complete.
        Placed,   ///< The target is a playable movie, not yet marked as spherical.
    };

    void BeginWriting();
    void OnStreamFailed(ResultCode code);
    bool EndWriting();
    bool Place();
    void Discard();

    const std::weak_ptr<Render> render;
    uint32_t width = 1920;
    uint32_t height = 1080;
    Microseconds duration{-1};
    std::u16string sourcePath;
    std::u16string targetPath;
    ContainerFormat containerFormat = ContainerFormat::Mpeg4;
    BitstreamFormat bitstreamFormat = BitstreamFormat::H264;
    AudioMode audioMode = AudioMode::Aac;

    WriterState state = WriterState::Idle;
    std::atomic<bool> failed = false;
    std::atomic<bool> finished = false;
    std::optional<std::vector<uint8_t>> sphericalAtoms;  ///< Read before the target is replaced.
    std::unique_ptr<BaseMediaWriter> writer;  ///< Null unless an unfinished movie is on the disk.
    Platform::File claim;  ///< Open, and locked, while the temporary movie is this export's.
    std::vector<std::shared_ptr<BaseMediaOutputStream>> streams;
};

}  // namespace ZARN
