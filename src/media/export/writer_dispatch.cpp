#include "media/export/writer_dispatch.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "media/export/finalisation.h"
#include "media/export/ondaline_encoder.h"
#include "media/export/transform_encoder.h"
#include "media/export/video_writer.h"
#include "pipeline/exception.h"
#include "platform/os/unicode.h"

namespace ZARN {
namespace {

using Side = SideFiles::Side;

struct WriterEntry {
    ContainerFormat format;
    std::unique_ptr<BaseMediaWriter> (*create)(const std::filesystem::path& path);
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
     [](const std::filesystem::path& path) -> std::unique_ptr<BaseMediaWriter> {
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

/// No room for a file, whether the disk or the user's quota is full.
bool IsFullDisk(const std::error_code& error) {
    return error == std::errc::no_space_on_device ||
           error == std::error_code(EDQUOT, std::generic_category());
}

template <typename Entry, size_t N>
auto FormatsOf(const Entry (&registry)[N]) {
    std::vector<decltype(Entry::format)> formats;
    for (const Entry& entry : registry) formats.push_back(entry.format);
    return formats;
}

}  // namespace

MediaWriterDispatch::~MediaWriterDispatch() {
    Abandon();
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
    // A path that is not valid UTF-16 names no file, but its nearest spelling would name one.
    if (!entry || !IsValidUtf16(target)) return false;
    SideFiles candidate(ToUtf8(target));
    if (!candidate.AreFree(source)) return false;
    files = std::move(candidate);
    writer = entry->create(files->PathOf(Side::Movie));
    return true;
}

void MediaWriterDispatch::SetSourcePath(const std::u16string& path) {
    source = ToUtf8(path);
}

void MediaWriterDispatch::SetSize(uint32_t newWidth, uint32_t newHeight) {
    width = newWidth;
    height = newHeight;
}

std::shared_ptr<AssetReceiver> MediaWriterDispatch::CreateInputStream(StreamType type,
                                                                      bool compressed) {
    const EncoderEntry* entry = FindEntry(kEncoders, bitstreamFormat);
    if (!writer) throw InvalidParameterException(u"targetPath", u"");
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
    if (state == WriterState::Idle && writer) return StartWriting();
    if (state != WriterState::Writing) return ResultCode::TargetUnavailable;
    for (const auto& stream : streams) stream->Start();  // Their threads exist: this wakes them.
    return ResultCode::Success;
}

ResultCode MediaWriterDispatch::StartWriting() {
    try {
        BeginWriting();
        if (state == WriterState::Writing) {
            for (const auto& stream : streams) stream->Start();
            return ResultCode::Success;
        }
    } catch (...) {
        Abandon();
        throw;
    }
    Abandon();
    return ResultCode::TargetUnavailable;
}

void MediaWriterDispatch::Abandon() {
    for (const auto& stream : streams) CatchAsCode([&] { stream->Stop(); });
    if (writer) Discard();
    state = WriterState::Idle;
}

void MediaWriterDispatch::Undo() {
    if (state == WriterState::Writing && failed) Abandon();
}

ResultCode MediaWriterDispatch::Pause() {
    for (const auto& stream : streams) stream->Pause();
    return ResultCode::Success;
}

ResultCode MediaWriterDispatch::Stop() {
    while (state != WriterState::Idle) {
        if (!RunNextStep()) return ResultCode::FinalisationFailed;
    }
    sourceFile.Close();
    return ResultCode::Success;
}

bool MediaWriterDispatch::RunNextStep() {
    switch (state) {
        case WriterState::Writing: state = EndWriting(); return state != WriterState::Failed;
        case WriterState::Muxed: return Advance(Remux(), WriterState::Whole);
        case WriterState::Whole: return Advance(Mark(), WriterState::Marked);
        case WriterState::Marked:
            // A rename whose folder could not be flushed has moved the state to `Moved` already.
            return Advance(Place(), WriterState::Idle);
        case WriterState::Moved: return Advance(FlushTargetFolder(), WriterState::Idle);
        case WriterState::Idle:
        case WriterState::Failed: break;
    }
    return false;
}

bool MediaWriterDispatch::Advance(bool succeeded, WriterState next) {
    if (succeeded) state = next;
    return succeeded;
}

SideFiles::Side MediaWriterDispatch::FinishedSide() const {
    return audioMode == AudioMode::Pcm ? Side::Remux : Side::Movie;
}

void MediaWriterDispatch::BeginWriting() {
    // The pictures are drawn at this size, which the encoder alone does not bound.
    if (!CanEncode(bitstreamFormat, {width, height, frameRate})) {
        throw ServiceUnavailableException(u"Stream");
    }
    LoadSphericalAtoms();
    // Nothing is on the disk before this, so that a start that is refused leaves nothing behind.
    if (!ClaimSideFiles()) return;
    writer->duration = duration;
    writer->onProgress = onProgress;
    finished = false;
    writer->onFinished = [this, report = onFinished] {
        finished = true;
        if (report) report();
    };
    try {
        for (const auto& stream : streams) stream->Prepare();
        writer->Begin(files->Write(Side::Movie));
    } catch (const FileNotFoundException&) {
        // The movie's file is claimed and open: emptying or writing it failed, as on a full disk.
        throw ServiceUnavailableException(u"Sink Writer");
    }
    state = WriterState::Writing;
}

bool MediaWriterDispatch::ClaimSideFiles() {
    if (audioMode == AudioMode::Pcm) {
        // The sound is taken from the recording that is exported, whatever is at its path later.
        const std::optional<Platform::FileStatus> status =
            sourceFile.Open(source, Platform::File::Mode::Read, Platform::File::Accept::RegularFile)
                ? std::nullopt
                : sourceFile.Status();
        if (!status) return false;
        sourceAtStart = *status;
    }
    using Use = SideFiles::Use;
    // Nothing is created, and no leftover changed, before both side paths have passed their checks.
    const std::error_code error = audioMode == AudioMode::Pcm
                                      ? files->Claim(Use::Written, Use::Renamed)
                                      : files->Claim(Use::Renamed, Use::TakenOver);
    if (!error) return true;
    // A disk that is full refuses the export as it does once the export runs.
    if (IsFullDisk(error)) throw ServiceUnavailableException(u"Sink Writer");
    return false;
}

void MediaWriterDispatch::OnStreamFailed(ResultCode code) {
    if (!failed.exchange(true)) ReportFailure(code);
}

void MediaWriterDispatch::LoadSphericalAtoms() {
    // Read once, so that the movie is marked alike whatever the working directory is at the stop.
    std::optional<std::vector<uint8_t>> atoms = ReadSphericalAtoms(workingDirectory);
    if (!atoms) throw FileNotFoundException(kSphericalAtomsFile);
    sphericalAtoms = std::move(*atoms);
    sphericalHeader.reset();
}

MediaWriterDispatch::WriterState MediaWriterDispatch::EndWriting() {
    Pause();
    bool intact = true;
    for (const auto& stream : streams) intact &= !Failed(CatchAsCode([&] { stream->Stop(); }));

    bool muxed = false;
    if (intact && !failed && writer->HasPictures()) {
        muxed = intact = !Failed(CatchAsCode([this] { writer->Finalize(); }));
    } else if (finished && !failed) {
        intact = false;  // The whole source gave nothing to show.
    }
    if (!muxed) Discard();
    writer.reset();
    // A movie that was discarded after an earlier failure was already reported.
    return muxed ? WriterState::Muxed : intact ? WriterState::Idle : WriterState::Failed;
}

bool MediaWriterDispatch::Remux() {
    return audioMode != AudioMode::Pcm || RemuxWithSource(*files, sourceFile, sourceAtStart);
}

bool MediaWriterDispatch::Mark() {
    // Prepared once, so that a later stop writes the same bytes at the same places.
    if (!sphericalHeader) {
        sphericalHeader = PrepareSphericalHeader(files->Duplicate(FinishedSide()), sphericalAtoms);
        if (!sphericalHeader) return false;
    }
    Platform::File movie = files->Duplicate(FinishedSide());
    return WriteSphericalHeader(movie, *sphericalHeader);
}

bool MediaWriterDispatch::Place() {
    // The side file that is not moved, after a remux the temporary movie that the remux has used
    // up, is let go with the move, and never keeps it from being made.
    const SideFiles::Move move = files->MoveOntoTarget(FinishedSide());
    if (move == SideFiles::Move::Renamed) state = WriterState::Moved;
    return move == SideFiles::Move::Durable;
}

bool MediaWriterDispatch::FlushTargetFolder() {
    return files->FlushFolder();
}

void MediaWriterDispatch::Discard() {
    writer.reset();
    // A leftover that this export took over but never wrote may be the only copy of another
    // export's movie, and is no business of an export that ends without its own. What cannot be
    // removed is left for the next export to take over.
    files->Abandon();
    sourceFile.Close();
}

}  // namespace ZARN
