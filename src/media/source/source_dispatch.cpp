/*
 * Opens a media file and hands out its streams, choosing classes from two tables. The file's first
 * bytes select a reader, and a stream's media type later selects a decoder. A compressed stream
 * bypasses the decoders and passes on the reader's samples. Streams opened after the decode log is
 * enabled share one log file, to which each finished message is written under a lock.
 */
#include "media/source/source_dispatch.h"

#include <array>
#include <fstream>

#include "media/source/image_source.h"
#include "media/source/video_decoder.h"
#include "media/source/video_reader.h"
#include "pipeline/exception.h"
#include "platform/os/file.h"
#include "platform/os/unicode.h"

namespace ZARN {
namespace {

// A shorter file is unrecognised whatever it begins with, and `HasSignature` could never match a
// signature longer than this.
constexpr size_t kSignatureBytes = 30;

struct ReaderEntry {
    SourceKind kind;
    bool (*probe)(std::span<const uint8_t> head);
    std::shared_ptr<BaseMediaReader> (*create)(const std::u16string& path);
};

struct DecoderEntry {
    bool (*accepts)(const MediaType& type);
    std::unique_ptr<BaseMediaDecoder> (*create)(const std::weak_ptr<Render>& render);
};

// The lambda captures nothing, so it converts to a plain function pointer and the entry can be a
// constant. A reader class needs a static `Probe` and a constructor that takes the path.
template <typename Reader, SourceKind kind>
constexpr ReaderEntry kReader = {
    kind, Reader::Probe, [](const std::u16string& path) -> std::shared_ptr<BaseMediaReader> {
        return std::make_shared<Reader>(path);
    }};

template <typename Decoder>
constexpr DecoderEntry kDecoder = {
    Decoder::CanDecode,
    [](const std::weak_ptr<Render>& render) -> std::unique_ptr<BaseMediaDecoder> {
        return std::make_unique<Decoder>(render);
    }};

// The first entry that accepts wins.
constexpr ReaderEntry kReaders[] = {kReader<ImageReader, SourceKind::Still>,
                                    kReader<VideoReader, SourceKind::Movie>};
// Order counts here too: `ImageDecoder` takes JPEG and PNG before `VideoDecoder` is asked.
constexpr DecoderEntry kDecoders[] = {kDecoder<ImageDecoder>, kDecoder<VideoDecoder>};

// `reader` is set exactly when `result` is `Opened`, so callers may test either.
struct Recognition {
    MediaSourceDispatch::OpenResult result;
    const ReaderEntry* reader = nullptr;  ///< The first that accepts the file, if one does.
};

/// Reads the file's first bytes, and nothing else, through an open that never waits.
Recognition RecognizeFile(const std::u16string& path) {
    using OpenResult = MediaSourceDispatch::OpenResult;
    Platform::File file;
    if (file.Open(ToUtf8(path), Platform::File::Mode::Read, Platform::File::Accept::RegularFile)) {
        return {OpenResult::Unreadable};
    }
    std::array<uint8_t, kSignatureBytes> head{};
    if (file.Read(head) != head.size()) return {OpenResult::Unrecognized};
    for (const ReaderEntry& entry : kReaders) {
        if (entry.probe(head)) return {OpenResult::Opened, &entry};
    }
    return {OpenResult::Unrecognized};
}

const DecoderEntry* FindDecoder(const MediaType& type) {
    for (const DecoderEntry& entry : kDecoders) {
        if (entry.accepts(type)) return &entry;
    }
    return nullptr;
}

// Video stream 0 gives "[V0] ", audio stream 2 "[A2] ", and stream 1 of another type "[1] ".
std::string LogPrefix(StreamType type, uint64_t index) {
    const char* opening = type == StreamType::Video ? "[V" : type == StreamType::Audio ? "[A" : "[";
    return opening + std::to_string(index) + "] ";
}

}  // namespace

// Shared by the dispatch and its streams' log factories, so the file stays open until the last of
// them lets go. Opening it empties an earlier log.
struct MediaSourceDispatch::DecodeLog {
    std::mutex mutex;
    std::ofstream file{"DecodeLog.txt"};  ///< If it cannot be opened, it drops what is written.
};

/// Collects a line and writes it whole, so that the lines of different streams never mix.
class MediaSourceDispatch::SyncLog final : public std::ostringstream {
public:
    SyncLog(std::shared_ptr<DecodeLog> log, std::string prefix)
        : log(std::move(log)), prefix(std::move(prefix)) {}

    // The text reaches the file only here. The base class is destroyed after this body, so
    // `view()` still sees the whole line.
    ~SyncLog() override {
        const std::lock_guard lock(log->mutex);
        log->file << prefix << view();
    }

private:
    std::shared_ptr<DecodeLog> log;
    std::string prefix;
};

std::optional<SourceKind> MediaSourceDispatch::Recognize(const std::u16string& filePath) {
    const Recognition recognition = RecognizeFile(filePath);
    if (!recognition.reader) return std::nullopt;
    return recognition.reader->kind;
}

MediaSourceDispatch::OpenResult MediaSourceDispatch::Open(const std::u16string& filePath,
                                                          uint32_t featureBits) {
    const Recognition recognition = RecognizeFile(filePath);
    if (!recognition.reader) return recognition.result;
    // If the constructor throws, the assignments have not happened, and an earlier reader stays
    // with its own path and features.
    reader = recognition.reader->create(filePath);
    path = filePath;
    features = featureBits;
    return OpenResult::Opened;
}

bool MediaSourceDispatch::CanDecodeAllVideoStreams() const {
    const uint64_t count = GetStreamCount(StreamType::Video);
    for (uint64_t index = 0; index < count; ++index) {
        if (!FindDecoder(*reader->GetMediaType(StreamType::Video, index))) return false;
    }
    // Without a video stream the loop refuses nothing, so this test is what makes the answer
    // false.
    return count > 0;
}

std::shared_ptr<AssetProvider> MediaSourceDispatch::OpenStream(uint64_t index, StreamType type,
                                                               bool compressed) {
    // The reader's own calls require an index below the count: with 2 streams, only 0 and 1 pass.
    if (index >= GetStreamCount(type)) {
        throw InvalidParameterException(u"index", ToUtf16(std::to_string(index)));
    }
    const std::shared_ptr<BaseMediaStreamReader> samples = reader->CreateStreamReader(type, index);
    // The stream keeps its file's reader alive, even after another `Open` replaces the dispatch's
    // own.
    if (samples) samples->reader = reader;
    if (compressed) {
        // A still has no stream reader, and so cannot be had compressed.
        return samples ? std::make_shared<CompressedMediaSourceStream>(samples) : nullptr;
    }

    const DecoderEntry* entry = FindDecoder(*reader->GetMediaType(type, index));
    if (!entry) return nullptr;
    std::unique_ptr<BaseMediaDecoder> decoder = entry->create(render);
    // Must come before `Open`, as the decoder's interface demands.
    decoder->keepPicturesOnGpu = (features & kFeatureGpuFrames) != 0;
    decoder->Open(samples);
    // Must follow `Open`: `ImageDecoder::Open` resets the reader, and its `Decode` would then
    // throw.
    decoder->SetReader(reader);

    auto stream = std::make_shared<MediaSourceStream>(std::move(decoder), pacing, lockstep);
    if (decodeLog) {
        // The factory holds the log and the prefix by value and not the dispatch, so the stream
        // can still make log lines once the dispatch is gone.
        stream->SetLogFactory([log = decodeLog, prefix = LogPrefix(type, index)] {
            return MakeSyncLog(log, prefix);
        });
    }
    return stream;
}

void MediaSourceDispatch::EnableDecodeLog() {
    // A second call keeps the open log, since a new one would empty the file while streams still
    // write to the old.
    if (!decodeLog) decodeLog = std::make_shared<DecodeLog>();
}

std::unique_ptr<std::ostringstream> MediaSourceDispatch::MakeSyncLog(std::shared_ptr<DecodeLog> log,
                                                                     std::string prefix) {
    // Deleting it through the base pointer still runs `~SyncLog`, which does the writing, because
    // the stream's destructor is virtual.
    return std::make_unique<SyncLog>(std::move(log), std::move(prefix));
}

}  // namespace ZARN
