/*
 * Presents stills and movies alike as numbered payloads. A still is read whole, its JPEG segments
 * are walked up to the first APP6, and the contents are kept in memory; a movie stays open, and
 * its payloads are fetched one at a time. The movie reader remembers whether it was opened on the
 * track or on the user data, because only the track has times.
 */
#include "telemetry/payload_sources.h"

#include <utility>

#include "telemetry/klv_stream.h"

namespace ZARN::Telemetry {
namespace {

constexpr uint64_t kStartOfImage = 0xFFD8;
constexpr uint64_t kStartOfScan = 0xFFDA;
constexpr uint64_t kApp6 = 0xFFE6;

constexpr PayloadTime kTimeless{KTLMUnknownTime, 0};

// A file that cannot be opened, measured or read gives an empty vector. The second resize drops
// whatever the read did not fill.
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    Platform::File file;
    if (file.Open(path, Platform::File::Mode::Read, Platform::File::Accept::RegularFile)) return {};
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
            // The length covers its own two bytes and the six of the identifier, so a length of 20
            // leaves 12 bytes of payload. A shorter one would put the subspan out of range.
            if (length < kLengthAndIdentifier) break;
            return jpeg.subspan(start, length).subspan(kLengthAndIdentifier);
        }
        // The length leaves out the marker but includes itself, so a segment whose length field is
        // at 4 and says 16 ends at 20, where the next marker is due.
        position = start + length;
    }
    return std::nullopt;
}

}  // namespace

KTLMResult KTLMAssetSourceJPEGReader::Open(const std::string& path) {
    if (payload) return KTLMResult::Success;
    const std::vector<uint8_t> jpeg = ReadWholeFile(path);
    const std::optional<ByteSpan> found = FindApp6Payload(jpeg);
    if (!found) return KTLMResult::NotFound;
    // `found` points into the local file bytes, which go when this returns, so the payload must be
    // copied.
    payload.emplace(found->begin(), found->end());
    return KTLMResult::Success;
}

uint64_t KTLMAssetSourceImage::GetPayloadSize(uint32_t /*index*/) const {
    return reader ? reader->Payload().size() : 0;
}

PayloadTime KTLMAssetSourceImage::GetPayloadTime(uint32_t /*index*/) const {
    return reader ? kTimeless : PayloadTime();
}

ByteSpan KTLMAssetSourceImage::ReadPayload(uint32_t /*index*/) {
    return reader ? reader->Payload() : ByteSpan();
}

KTLMResult KTLMAssetSourceMP4Reader::Open(const std::string& path) {
    userDataMode = false;
    return Hold(KlvMovieOpen(path, KlvKey("meta"), KlvKey("ktmd")));
}

KTLMResult KTLMAssetSourceMP4Reader::OpenUserData(const std::string& path) {
    userDataMode = true;
    return Hold(KlvMovieOpenUserData(path));
}

KTLMResult KTLMAssetSourceMP4Reader::Hold(std::optional<KlvMovieSource> opened) {
    // Closing first means that a failed open leaves no earlier movie behind.
    Close();
    if (!opened) return KTLMResult::NoTelemetry;
    movie = std::move(*opened);
    return KTLMResult::Success;
}

PayloadTime KTLMAssetSourceMP4Reader::GetPayloadTime(uint32_t index) const {
    return userDataMode ? kTimeless : KlvMoviePayloadTime(movie, index).value_or(PayloadTime());
}

uint64_t KTLMAssetSourceVideo::GetPayloadSize(uint32_t index) const {
    return KlvMoviePayloadSize(reader.Movie(), index);
}

PayloadTime KTLMAssetSourceVideo::GetPayloadTime(uint32_t index) const {
    return reader.GetPayloadTime(index);
}

ByteSpan KTLMAssetSourceVideo::ReadPayload(uint32_t index) {
    buffer = KlvMovieReadPayload(reader.Movie(), index);
    return buffer;
}

}  // namespace ZARN::Telemetry
