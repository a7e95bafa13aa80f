#include "telemetry/payload_sources.h"

#include <utility>

#include "telemetry/klv_stream.h"

namespace ZARN::Telemetry {
namespace {

constexpr uint64_t kStartOfImage = 0xFFD8;
constexpr uint64_t kStartOfScan = 0xFFDA;
constexpr uint64_t kApp6 = 0xFFE6;

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    Platform::File file;
    if (file.Open(path, Platform::File::Mode::Read)) return {};
    std::vector<uint8_t> bytes(file.Size().value_or(0));
    bytes.resize(file.Read(bytes).value_or(0));
    return bytes;
}

/// The next marker after entropy-coded data, in which 0xFF is followed by 0.
size_t SkipScan(ByteSpan jpeg, size_t position) {
    while (position + 1 < jpeg.size() && (jpeg[position] != 0xFF || jpeg[position + 1] == 0)) {
        ++position;
    }
    return position;
}

std::optional<ByteSpan> FindApp6Payload(ByteSpan jpeg) {
    constexpr size_t kLengthAndIdentifier = 2 + 6;
    if (ReadBigEndian(jpeg, 0, 2) != kStartOfImage) return std::nullopt;
    for (size_t position = 2; position < jpeg.size() && jpeg[position] == 0xFF;) {
        const uint64_t marker = ReadBigEndian(jpeg, position, 2);
        if (marker == kStartOfScan) position = SkipScan(jpeg, position + 2);

        const size_t start = position + 2;
        const size_t length = ReadBigEndian(jpeg, start, 2);
        if (start + length > jpeg.size()) break;
        if (marker == kApp6) {
            if (length < kLengthAndIdentifier) break;
            return jpeg.subspan(start, length).subspan(kLengthAndIdentifier);
        }
        position = start + length;
    }
    return std::nullopt;
}

}  // namespace

KTLMResult KTLMAssetSourceImage::Open(const std::string& path) {
    const std::vector<uint8_t> jpeg = ReadWholeFile(path);
    const std::optional<ByteSpan> found = FindApp6Payload(jpeg);
    payload.reset();
    if (!found) return KTLMResult::NotFound;
    payload.emplace(found->begin(), found->end());
    return KTLMResult::Success;
}

std::vector<uint8_t> KTLMAssetSourceImage::ReadPayload(uint32_t /*index*/) const {
    return payload.value_or(std::vector<uint8_t>());
}

KTLMResult KTLMAssetSourceVideo::Open(const std::string& path) {
    return Take(KlvMovieOpen(path, KlvKey("meta"), KlvKey("ktmd")), false);
}

KTLMResult KTLMAssetSourceVideo::OpenUserData(const std::string& path) {
    return Take(KlvMovieOpenUserData(path), true);
}

KTLMResult KTLMAssetSourceVideo::Take(std::optional<KlvMovieSource> opened, bool isUserData) {
    userDataMode = isUserData;
    movie = opened ? std::move(*opened) : KlvMovieSource();
    return opened ? KTLMResult::Success : KTLMResult::NoTelemetry;
}

uint32_t KTLMAssetSourceVideo::GetPayloadCount() const {
    return static_cast<uint32_t>(movie.payloads.size());
}

std::vector<uint8_t> KTLMAssetSourceVideo::ReadPayload(uint32_t index) const {
    return KlvMovieReadPayload(movie, index);
}

PayloadTime KTLMAssetSourceVideo::GetPayloadTime(uint32_t index) const {
    if (userDataMode) return {KTLMUnknownTime, 0};
    return KlvMoviePayloadTime(movie, index).value_or(PayloadTime());
}

}  // namespace ZARN::Telemetry
