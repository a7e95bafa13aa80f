#include "media/source/source_dispatch.h"

#include <array>
#include <fstream>

#include "media/source/image_source.h"
#include "media/source/video_decoder.h"
#include "media/source/video_reader.h"
#include "pipeline/exception.h"
#include "platform/os/unicode.h"

namespace ZARN {
namespace {

constexpr size_t kSignatureBytes = 30;

struct ReaderEntry {
    bool (*probe)(std::span<const uint8_t> head);
    std::shared_ptr<BaseMediaReader> (*create)(const std::u16string& path);
};

struct DecoderEntry {
    bool (*accepts)(const MediaType& type);
    std::unique_ptr<BaseMediaDecoder> (*create)(const std::weak_ptr<Render>& render);
};

template <typename Reader>
constexpr ReaderEntry kReader = {
    Reader::Probe, [](const std::u16string& path) -> std::shared_ptr<BaseMediaReader> {
        return std::make_shared<Reader>(path);
    }};

template <typename Decoder>
constexpr DecoderEntry kDecoder = {
    Decoder::CanDecode,
    [](const std::weak_ptr<Render>& render) -> std::unique_ptr<BaseMediaDecoder> {
        return std::make_unique<Decoder>(render);
    }};

// The first entry that accepts wins.
constexpr ReaderEntry kReaders[] = {kReader<ImageReader>, kReader<VideoReader>};
constexpr DecoderEntry kDecoders[] = {kDecoder<ImageDecoder>, kDecoder<VideoDecoder>};

const DecoderEntry* FindDecoder(const MediaType& type) {
    for (const DecoderEntry& entry : kDecoders) {
        if (entry.accepts(type)) return &entry;
    }
    return nullptr;
}

std::string LogPrefix(StreamType type, uint64_t index) {
    const char* opening = type == StreamType::Video ? "[V" : type == StreamType::Audio ? "[A" : "[";
    return opening + std::to_string(index) + "] ";
}

}  // namespace

struct MediaSourceDispatch::DecodeLog {
    std::mutex mutex;
    std::ofstream file{"DecodeLog.txt"};  ///< If it cannot be opened, it drops what is written.
};

/// Collects a line and writes it whole, so that the lines of different streams never mix.
class MediaSourceDispatch::SyncLog final : public std::ostringstream {
public:
    SyncLog(std::shared_ptr<DecodeLog> log, std::string prefix)
        : log(std::move(log)), prefix(std::move(prefix)) {}

    ~SyncLog() override {
        const std::lock_guard lock(log->mutex);
        log->file << prefix << view();
    }

private:
    std::shared_ptr<DecodeLog> log;
    std::string prefix;
};

MediaSourceDispatch::OpenResult MediaSourceDispatch::Open(const std::u16string& filePath,
                                                          uint32_t featureBits) {
    std::ifstream file(ToUtf8(filePath), std::ios::binary);
    if (!file) return OpenResult::Unreadable;
    std::array<uint8_t, kSignatureBytes> head{};
    if (!file.read(reinterpret_cast<char*>(head.data()), head.size())) {
        return OpenResult::Unrecognized;
    }

    for (const ReaderEntry& entry : kReaders) {
        if (!entry.probe(head)) continue;
        reader = entry.create(filePath);
        path = filePath;
        features = featureBits;
        return OpenResult::Opened;
    }
    return OpenResult::Unrecognized;
}

bool MediaSourceDispatch::CanDecodeAllVideoStreams() const {
    const uint64_t count = GetStreamCount(StreamType::Video);
    for (uint64_t index = 0; index < count; ++index) {
        if (!FindDecoder(*reader->GetMediaType(StreamType::Video, index))) return false;
    }
    return count > 0;
}

std::shared_ptr<AssetProvider> MediaSourceDispatch::OpenStream(uint64_t index, StreamType type,
                                                               bool compressed) {
    if (index >= GetStreamCount(type)) {
        throw InvalidParameterException(u"index", ToUtf16(std::to_string(index)));
    }
    const std::shared_ptr<BaseMediaStreamReader> samples = reader->CreateStreamReader(type, index);
    if (samples) samples->reader = reader;
    if (compressed) {
        return samples ? std::make_shared<CompressedMediaSourceStream>(samples) : nullptr;
    }

    const DecoderEntry* entry = FindDecoder(*reader->GetMediaType(type, index));
    if (!entry) return nullptr;
    std::unique_ptr<BaseMediaDecoder> decoder = entry->create(render);
    decoder->keepPicturesOnGpu = (features & kFeatureGpuFrames) != 0;
    decoder->Open(samples);
    decoder->SetReader(reader);

    auto stream = std::make_shared<MediaSourceStream>(std::move(decoder), pacing, lockstep);
    if (decodeLog) {
        stream->SetLogFactory([log = decodeLog, prefix = LogPrefix(type, index)] {
            return MakeSyncLog(log, prefix);
        });
    }
    return stream;
}

void MediaSourceDispatch::EnableDecodeLog() {
    if (!decodeLog) decodeLog = std::make_shared<DecodeLog>();
}

std::unique_ptr<std::ostringstream> MediaSourceDispatch::MakeSyncLog(std::shared_ptr<DecodeLog> log,
                                                                     std::string prefix) {
    return std::make_unique<SyncLog>(std::move(log), std::move(prefix));
}

}  // namespace ZARN
