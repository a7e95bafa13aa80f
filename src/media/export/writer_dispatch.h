#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/export/finalisation.h"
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
    /// Where "udta360.data" is looked for first; the process's working directory when empty.
    void SetWorkingDirectory(const std::filesystem::path& folder) { workingDirectory = folder; }
    void SetDuration(Microseconds length) override { duration = length; }
    void SetSize(uint32_t newWidth, uint32_t newHeight);
    void SetContainerFormat(ContainerFormat format) { containerFormat = format; }
    void SetBitstreamFormat(BitstreamFormat format) { bitstreamFormat = format; }
    void SetAudioMode(AudioMode mode) { audioMode = mode; }

    bool SupportsCompressedStreams() const override { return true; }
    /// Throws `InvalidParameterException` before `Open`, and for an unknown bitstream format.
    std::shared_ptr<AssetReceiver> CreateInputStream(StreamType type, bool compressed) override;
    void RemoveInputStream(const std::shared_ptr<AssetReceiver>& receiver) override;

    /// Reads the atoms that mark the movie as spherical, and creates and holds the temporary movie,
    /// once nothing else can refuse the start: 14 when it cannot be created or another export holds
    /// it, or when a leftover at the side path that the stop renames is one that this process may
    /// not rename there. Throws `FileNotFoundException` when "udta360.data" cannot be read, and
    /// `ServiceUnavailableException` when an encoder cannot be set up, `CanEncode` among the
    /// reasons, when the disk has no room for a side file or the temporary movie cannot be
    /// written, and what starting a thread throws.
    /// A first start that fails ends every stream, discards the movie and leaves nothing new on
    /// the disk, and every leftover that it took over and never wrote as it was; a later start
    /// then gives 14.
    ResultCode Start() override;
    ResultCode Pause() override;
    /// Completes the movie, in steps that each leave it whole: the temporary movie is finished,
    /// remuxed with the source for PCM sound, marked as spherical with the atoms that the start
    /// read, renamed onto the target, the side file that it has no more use for removed where it
    /// can be, and the folder flushed. Success only once the target is the whole new movie on the
    /// disk. Until the rename, a failure leaves the target as it was and the movie beside it whole,
    /// and another call goes on from the step that failed. A movie that cannot be finished, or an
    /// export that finished without a picture, is discarded, and every later call fails again;
    /// one that has reported a failure, or has not written a picture, is discarded and the call
    /// succeeds. The target stays as it was in each case, and so does a leftover that the export
    /// took over and never wrote. An encoder that is given up as its stream stops fails the
    /// export, as it would have while it ran.
    ResultCode Stop() override;
    void Undo() override;

private:
    enum class WriterState {
        Idle,     ///< There is nothing to complete.
        Writing,  ///< Running or paused.
        Muxed,    ///< The temporary movie is complete.
        Whole,    ///< The finished movie is complete in its side file.
        Marked,   ///< ... and marked as spherical.
        Moved,    ///< The target is the whole new movie, whose name may not be on the disk yet.
        Failed,   ///< The movie was discarded, and cannot be completed.
    };

    SideFiles::Side FinishedSide() const;
    ResultCode StartWriting();
    void BeginWriting();
    /// Throws `FileNotFoundException` when "udta360.data" cannot be read.
    void LoadSphericalAtoms();
    /// Claims the side files that this export writes, and takes over one that it does not
    /// (`SideFiles::Claim`): false when one cannot be claimed, with what is held by then left for
    /// `Abandon`. Throws `ServiceUnavailableException` when the disk has no room for one.
    bool ClaimSideFiles();
    void OnStreamFailed(ResultCode code);

    /// The stop's steps, in order: each one that succeeds moves `state` on to the next.
    bool RunNextStep();
    bool Advance(bool succeeded, WriterState next);
    /// `Muxed`, or `Idle` or `Failed` when the movie was discarded.
    WriterState EndWriting();
    bool Remux();
    bool Mark();
    bool Place();
    bool FlushTargetFolder();
    /// Discards the movie as if the export had never started: the side files that it made or wrote
    /// are removed, and the leftovers that it took over and never wrote let go as they are
    /// (`SideFiles::Abandon`).
    void Discard();
    /// Ends the streams, and discards what they wrote.
    void Abandon();

    const std::weak_ptr<Render> render;
    uint32_t width = 1920;
    uint32_t height = 1080;
    Microseconds duration{-1};
    std::filesystem::path source;
    std::filesystem::path workingDirectory;
    /// From the start of a PCM export, for the remux.
    Platform::File sourceFile;
    Platform::FileStatus sourceAtStart;
    std::optional<SideFiles> files;  ///< From `Open`.
    ContainerFormat containerFormat = ContainerFormat::Mpeg4;
    BitstreamFormat bitstreamFormat = BitstreamFormat::H264;
    AudioMode audioMode = AudioMode::Aac;

    WriterState state = WriterState::Idle;
    std::atomic<bool> failed = false;
    std::atomic<bool> finished = false;
    std::vector<uint8_t> sphericalAtoms;             ///< Read at the start.
    std::optional<SphericalHeader> sphericalHeader;  ///< Made once, and written until it holds.
    /// From `Open` until the movie is complete or discarded.
    std::unique_ptr<BaseMediaWriter> writer;
    std::vector<std::shared_ptr<BaseMediaOutputStream>> streams;
};

}  // namespace ZARN
