#include "media/export/writer_dispatch.h"

#include <algorithm>
#include <filesystem>

#include "media/export/finalisation.h"
#include "media/export/ondaline_encoder.h"
#include "media/export/transform_encoder.h"
#include "media/export/video_writer.h"
#include "pipeline/exception.h"
#include "platform/os/unicode.h"

namespace ZARN {
namespace {

namespace fs = std::filesystem;

struct WriterEntry {
    ContainerFormat format;
    std::unique_ptr<BaseMediaWriter> (*create)(const std::u16string& path);
};

struct EncoderEntry {
    BitstreamFormat format;
    bool (*canEncode)(const VideoFormat&);
    std::unique_ptr<BaseMediaEncoder> (*create)(const EncoderSetup&);
};

template <Platform::VideoCodec kCodec>
constexpr EncoderEntry TransformEntry(BitstreamFormat format) {
    return {format,
            [](const VideoFormat& video) {
                return TransformEncoder::SelectProfile(kCodec, video).has_value();
            },
            [](const EncoderSetup& setup) -> std::unique_ptr<BaseMediaEncoder> {
                return std::make_unique<TransformEncoder>(setup, kCodec);
            }};
}

constexpr WriterEntry kWriters[] = {
    {ContainerFormat::Mpeg4,
     [](const std::u16string& path) -> std::unique_ptr<BaseMediaWriter> {
         return std::make_unique<VideoWriter>(path);
     }},
};

constexpr EncoderEntry kEncoders[] = {
    TransformEntry<Platform::VideoCodec::H264>(BitstreamFormat::H264),
    TransformEntry<Platform::VideoCodec::Hevc>(BitstreamFormat::Hevc),
    {BitstreamFormat::Ondaline, OndalineEncoder::CanEncode,
     [](const EncoderSetup& setup) -> std::unique_ptr<BaseMediaEncoder> {
         return std::make_unique<OndalineEncoder>(setup);
     }},
};

template <typename Entry, size_t N, typename Format>
const Entry* FindEntry(const Entry (&registry)[N], Format format) {
    const Entry* found = std::ranges::find(registry, format, &Entry::format);
    return found != std::end(registry) ? found : nullptr;
}

template <typename Entry, size_t N>
auto FormatsOf(const Entry (&registry)[N]) {
    std::vector<decltype(Entry::format)> formats;
    for (const Entry& entry : registry) formats.push_back(entry.format);
    return formats;
}

/// Whether writing to `path` would be in vain, or would destroy the recording.
bool IsOffLimits(const std::u16string& path, const std::u16string& source) {
    std::error_code missing;
    return fs::is_directory(ToUtf8(path), missing) ||
           fs::equivalent(ToUtf8(path), ToUtf8(source), missing);
}

}  // namespace

MediaWriterDispatch::~MediaWriterDispatch() {
    for (const auto& stream : streams) {
        CatchAsCode([&] { stream->Stop(); });
    }
    if (writer) Discard();
}

std::vector<ContainerFormat> MediaWriterDispatch::GetSupportedContainerFormats() {
    return FormatsOf(kWriters);
}

std::vector<BitstreamFormat> MediaWriterDispatch::GetSupportedBitstreamFormats() {
    return FormatsOf(kEncoders);
}

bool MediaWriterDispatch::CanEncode(BitstreamFormat bitstream, const VideoFormat& format) const {
    const EncoderEntry* entry = FindEntry(kEncoders, bitstream);
    const std::shared_ptr<Render> device = render.lock();
    if (!entry || !device) return false;
    const uint32_t largest = device->GetDevice().GetLargestTextureSize();
    return format.width <= largest && format.height <= largest && entry->canEncode(format);
}

bool MediaWriterDispatch::Open(const std::u16string& target) {
    const WriterEntry* entry = FindEntry(kWriters, containerFormat);
    const std::u16string temporary = MakeTempPath(target);
    if (!entry || !IsValidUtf16(target) || IsOffLimits(target, sourcePath) ||
        IsOffLimits(temporary, sourcePath) || IsOffLimits(MakeRemuxPath(target), sourcePath) ||
        IsClaimed(ToUtf8(MakeRemuxPath(target)))) {
        return false;
    }
    std::optional<Platform::File> claimed = ClaimFile(ToUtf8(temporary));
    if (!claimed) return false;
    try {
        writer = entry->create(temporary);
    } catch (const FileNotFoundException&) {
        std::error_code ignored;
        fs::remove(ToUtf8(temporary), ignored);
        return false;
    }
    claim = std::move(*claimed);
    targetPath = target;
    return true;
}

void MediaWriterDispatch::SetSize(uint32_t newWidth, uint32_t newHeight) {
    width = newWidth;
    height = newHeight;
}

std::shared_ptr<AssetReceiver> MediaWriterDispatch::CreateInputStream(StreamType type,
                                                                      bool compressed) {
    const EncoderEntry* entry = FindEntry(kEncoders, bitstreamFormat);
    if (!writer) throw InvalidParameterException(u"targetPath", targetPath);
    if (!compressed && !entry) {
        const std::string value = std::to_string(static_cast<uint32_t>(bitstreamFormat));
        throw InvalidParameterException(u"bitstreamFormat", ToUtf16(value));
    }

    const auto streamWriter = writer->CreateStreamWriter(type, compressed);
    if (compressed) {
        streams.push_back(std::make_shared<CompressedMediaOutputStream>(streamWriter));
    } else {
        const VideoFormat format{width, height, frameRate};
        streams.push_back(
            std::make_shared<MediaOutputStream>(entry->create({render, streamWriter, format})));
    }
    streams.back()->onFailed = [this](ResultCode code) { OnStreamFailed(code); };
    return streams.back();
}

void MediaWriterDispatch::RemoveInputStream(const std::shared_ptr<AssetReceiver>& receiver) {
    std::erase(streams, receiver);
}

ResultCode MediaWriterDispatch::Start() {
    if (state == WriterState::Idle && writer) BeginWriting();
    if (state != WriterState::Writing) return ResultCode::TargetUnavailable;
    for (const auto& stream : streams) stream->Start();
    return ResultCode::Success;
}

ResultCode MediaWriterDispatch::Pause() {
    for (const auto& stream : streams) stream->Pause();
    return ResultCode::Success;
}

ResultCode MediaWriterDispatch::Stop() {
    const bool completed =
        (state != WriterState::Writing || EndWriting()) &&
        (state != WriterState::Muxed || Place()) &&
        (state != WriterState::Placed || MarkAsSpherical(ToUtf8(targetPath), *sphericalAtoms));
    if (!completed) return ResultCode::FinalisationFailed;
    state = WriterState::Idle;
    return ResultCode::Success;
}

void MediaWriterDispatch::BeginWriting() {
    // The pictures are drawn at this size, which the encoder alone does not bound.
    if (!CanEncode(bitstreamFormat, {width, height, frameRate})) {
        throw ServiceUnavailableException(u"Stream");
    }
    writer->duration = duration;
    writer->onProgress = onProgress;
    finished = false;
    writer->onFinished = [this, report = onFinished] {
        finished = true;
        if (report) report();
    };
    for (const auto& stream : streams) stream->Prepare();
    writer->Begin();
    state = WriterState::Writing;
}

void MediaWriterDispatch::OnStreamFailed(ResultCode code) {
    if (!failed.exchange(true)) ReportFailure(code);
}

bool MediaWriterDispatch::EndWriting() {
    state = WriterState::Idle;  // Nothing here can be tried again.
    Pause();
    bool intact = true;
    for (const auto& stream : streams) intact &= !Failed(CatchAsCode([&] { stream->Stop(); }));

    if (intact && !failed && writer->HasPictures()) {
        intact = !Failed(CatchAsCode([this] { writer->Finalize(); }));
        if (intact) state = WriterState::Muxed;
    } else if (finished && !failed) {
        intact = false;  // The whole source gave nothing to show.
    }
    if (state != WriterState::Muxed) Discard();
    writer.reset();
    return intact;
}

bool MediaWriterDispatch::Place() {
    const std::string temporary = ToUtf8(MakeTempPath(targetPath));
    const std::string target = ToUtf8(targetPath);
    // Without them the target would be replaced by a movie that cannot be completed.
    sphericalAtoms = ReadSphericalAtoms();
    if (!sphericalAtoms) return false;
    bool placed = false;
    if (audioMode == AudioMode::Pcm) {
        state = WriterState::Idle;  // The remux uses the temporary movie up.
        const std::string side = ToUtf8(MakeRemuxPath(targetPath));
        placed = RemuxIntoPlace(temporary, ToUtf8(sourcePath), side, target);
        claim.Close();
    } else {
        placed = MoveIntoPlace(temporary, target);
        if (placed) claim.Close();
    }
    if (placed) state = WriterState::Placed;
    return placed;
}

void MediaWriterDispatch::Discard() {
    writer.reset();
    std::error_code ignored;
    fs::remove(ToUtf8(MakeTempPath(targetPath)), ignored);
    claim.Close();  // Only now, so that no other export takes over a file that is still ours.
}

}  // namespace ZARN
