#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/export/output_stream.h"
#include "media/export/side_files.h"
#include "pipeline/media_target.h"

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
    /// Takes the target, whose side files (`SideFiles`) are made only when the export starts.
    /// False, with nothing written, when the container format is unknown, the target is not valid
    /// UTF-16, its folder is missing, another export holds a side file, a side path holds
    /// anything but a regular file of its own, or the target or a side path leads to the source.
    [[nodiscard]] bool Open(const std::u16string& target);

    /// Before `Open`.
    void SetSourcePath(const std::u16string& path) override;
    void SetDuration(Microseconds length) override { duration = length; }
    void SetSize(uint32_t newWidth, uint32_t newHeight);
    void SetContainerFormat(ContainerFormat format) { containerFormat = format; }
    void SetBitstreamFormat(BitstreamFormat format) { bitstreamFormat = format; }
    void SetAudioMode(AudioMode mode) { audioMode = mode; }

    bool SupportsCompressedStreams() const override { return true; }
    /// Throws `InvalidParameterException` before `Open`, and for an unknown bitstream format.
    std::shared_ptr<AssetReceiver> CreateInputStream(StreamType type, bool compressed) override;
    void RemoveInputStream(const std::shared_ptr<AssetReceiver>& receiver) override;

    /// Creates and holds the temporary movie, once nothing else can refuse the start: 14 when it
    /// cannot be created or another export holds it. Throws `ServiceUnavailableException` when an
    /// encoder cannot be set up, `CanEncode` among the reasons, and what starting a thread throws.
    /// A first start that fails ends every stream, discards the movie and leaves nothing new on
    /// the disk; a later start then gives 14.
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
        Moved,    ///< The target is a playable movie, whose name may not be on the disk yet.
        Placed,   ///< The target is a playable movie, not yet marked as spherical.
    };

    ResultCode StartWriting();
    void BeginWriting();
    void OnStreamFailed(ResultCode code);
    bool EndWriting();
    bool Place();
    bool FlushTargetFolder();
    void Discard();
    /// Ends the streams and discards what they wrote, as if the export had never started.
    void Abandon();

    const std::weak_ptr<Render> render;
    uint32_t width = 1920;
    uint32_t height = 1080;
    Microseconds duration{-1};
    std::filesystem::path source;
    std::optional<SideFiles> files;  ///< From `Open`.
    ContainerFormat containerFormat = ContainerFormat::Mpeg4;
    BitstreamFormat bitstreamFormat = BitstreamFormat::H264;
    AudioMode audioMode = AudioMode::Aac;

    WriterState state = WriterState::Idle;
    std::atomic<bool> failed = false;
    std::atomic<bool> finished = false;
    std::optional<std::vector<uint8_t>> sphericalAtoms;  ///< Read before the target is replaced.
    /// From `Open` until the movie is complete or discarded.
    std::unique_ptr<BaseMediaWriter> writer;
    std::vector<std::shared_ptr<BaseMediaOutputStream>> streams;
};

}  // namespace ZARN
