/*
 * Builds telemetry test data from the inside out. Numbers and text become key-length-value
 * entries, entries nest into streams and a device, and the result goes into a movie's samples and
 * user data or into a JPEG segment. Each helper returns finished bytes, so an enclosing header can
 * take its size from content that is already complete. Only the movie needs absolute positions,
 * which it works out while laying down its samples.
 */
#include "support/klv/klv_builder.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace ZARN::Testing {
namespace {

// Creation time, modification time and duration are all zero. Version 1 sits in the top byte of
// the first word and widens those three fields to 8 bytes, while the time scale stays at 4.
Bytes TimeHeader(std::string_view type, int64_t timeScale, bool version1) {
    const Bytes time = BigEndian(version1 ? 8 : 4, {0});
    return Atom(type, {U32({version1 ? 1 << 24 : 0}), time, time, U32({timeScale}), time});
}

Bytes Track(std::string_view handler, const Bytes& header, std::initializer_list<Bytes> tables) {
    return Atom("trak", {Atom("mdia", {header, Atom("hdlr", {U32({0, 0}), Text(handler)}),
                                       Atom("minf", {Atom("stbl", tables)})})});
}

template <size_t N>
Bytes UnitStream(std::string_view key, std::span<const FrameTelemetry> frames,
                 std::array<double, N> FrameTelemetry::*field) {
    constexpr double kScale = 32767;
    std::vector<double> values;
    for (const FrameTelemetry& frame : frames) {
        for (const double value : frame.*field) values.push_back(value * kScale);
    }
    return KlvNest("STRM", {KlvNumbers("SCAL", 's', 1, {kScale}), KlvNumbers(key, 's', N, values)});
}

}  // namespace

Bytes BigEndian(size_t size, const std::vector<int64_t>& values) {
    Bytes bytes;
    for (const int64_t value : values) {
        for (size_t i = size; i-- > 0;) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    return bytes;
}

Bytes KlvEntry(std::string_view key, char type, size_t structSize, const Bytes& payload) {
    // The header has one byte for the structure size and two for the repeat, so neither may
    // outgrow its field, and `structSize` must not be zero. Padding fills up to four bytes but is
    // not counted: a payload of 5 gets -5 & 3 = 3 zeros.
    return Join({Text(key), BigEndian(1, {type, static_cast<int64_t>(structSize)}),
                 BigEndian(2, {static_cast<int64_t>(payload.size() / structSize)}), payload,
                 Bytes(-payload.size() & 3)});
}

Bytes KlvNest(std::string_view key, std::initializer_list<Bytes> children) {
    // Padded children with four-character keys always add up to a multiple of 4, so counting in
    // units of 4 bytes loses nothing.
    return KlvEntry(key, 0, 4, Join(children));
}

Bytes KlvText(std::string_view key, std::string_view text) {
    return KlvEntry(key, 'c', 1, Text(text));
}

Bytes KlvNumbers(std::string_view key, char type, size_t elements,
                 const std::vector<double>& values) {
    // The letters stand in groups of three by size, with B and S doubled to fill theirs: 'L' is at
    // 7, 7 / 3 = 2, and 1 << 2 gives 4 bytes. `type` must be one of these letters.
    const size_t size = size_t{1} << std::string_view("bBBsSSlLfjJd").find(type) / 3;
    std::vector<int64_t> bits;
    bits.reserve(values.size());
    for (const double value : values) {
        bits.push_back(type == 'f'   ? std::bit_cast<int32_t>(static_cast<float>(value))
                       : type == 'd' ? std::bit_cast<int64_t>(value)
                                     : std::llround(value));
    }
    return KlvEntry(key, type, size * elements, BigEndian(size, bits));
}

Bytes KlvDevice(std::initializer_list<Bytes> streams) {
    return KlvNest("DEVC",
                   {KlvNumbers("DVID", 'L', 1, {1}), KlvText("DVNM", "Camera"), Join(streams)});
}

// Three GRAV components take 6 bytes a frame, so an odd number of frames ends in 2 bytes of
// padding.
Bytes KlvOrientationPayload(std::span<const FrameTelemetry> frames) {
    return KlvDevice({UnitStream("CORI", frames, &FrameTelemetry::cori),
                      UnitStream("IORI", frames, &FrameTelemetry::iori),
                      UnitStream("GRAV", frames, &FrameTelemetry::grav)});
}

Bytes KlvUserData(std::string_view projection, std::string_view rate) {
    return KlvDevice({KlvNest("STRM", {KlvText("PRJT", projection), KlvText("RATE", rate)})});
}

Bytes TelemetryMovie::Build() const {
    const Bytes fileType = Atom("ftyp", {Text("mp41")});
    Bytes data;
    std::vector<int64_t> sizes;
    std::vector<int64_t> chunks;
    for (const Bytes& payload : payloads) {
        if (sizes.size() % payloadsPerChunk == 0) {
            data.resize(data.size() + 5, 0xAA);  // Other tracks' samples.
            // Chunk offsets count from the start of the file: 12 bytes of `ftyp`, 8 of `mdat`
            // header, then the data so far. The first chunk is thus at 12 + 8 + 5 = 25.
            chunks.push_back(std::ssize(fileType) + 8 + std::ssize(data));
        }
        sizes.push_back(std::ssize(payload));
        data.insert(data.end(), payload.begin(), payload.end());
    }

    const int64_t count = std::ssize(payloads);
    const Bytes sizeBox = Atom("stsz", {U32({0, 0, count}), U32(sizes)});
    const Bytes chunkBox = Atom(version1 ? "co64" : "stco", {U32({0, std::ssize(chunks)}),
                                                             BigEndian(version1 ? 8 : 4, chunks)});
    // Both tracks last equally long: for two payloads, 60 frames of 1001 / 30000 s and two samples
    // of 1001 / 1000 s both make 2.002 s.
    const Bytes video = Track("vide", TimeHeader("mdhd", 30000, version1),
                              {Atom("stts", {U32({0, 1, 30 * count, 1001})})});
    const Bytes telemetry = Track(
        "meta", TimeHeader("mdhd", 1000, version1),
        {Atom("stsd", {U32({0, 1, 8}), Text("ktmd")}), Atom("stts", {U32({0, 1, count, 1001})}),
         Atom("stsc", {U32({0, 1, 1, static_cast<int64_t>(payloadsPerChunk), 1})}),
         version1 ? Join({chunkBox, sizeBox}) : Join({sizeBox, chunkBox})});
    const Bytes user = userData.empty() ? Bytes() : Atom("udta", {Atom("KTLM", {userData})});
    return Join(
        {fileType, Atom("mdat", {data}),
         Atom("moov", {TimeHeader("mvhd", 600, version1), user, video, telemetry, moreTracks})});
}

TelemetryMovie OrientationMovie(std::span<const FrameTelemetry> frames) {
    TelemetryMovie movie{.userData = KlvUserData()};
    // 70 frames give payloads of 30, 30 and 10; no frames give a movie without payloads.
    for (size_t i = 0; i < frames.size(); i += 30) {
        movie.payloads.push_back(
            KlvOrientationPayload(frames.subspan(i, std::min<size_t>(30, frames.size() - i))));
    }
    return movie;
}

Bytes TelemetryJpeg(const Bytes& payload) {
    // Segment lengths include their own two bytes: 2 + 4 for "Exif", and 2 + 6 + payload for the
    // next, which limits the payload to 65527 bytes. The scan data holds FF 00, a stuffed byte and
    // not a marker, ahead of the end marker.
    return Join({BigEndian(2, {0xFFD8, 0xFFE1, 6}), Text("Exif"),
                 BigEndian(2, {0xFFE6, 8 + std::ssize(payload)}), Text("Kavri "), payload,
                 BigEndian(2, {0xFFDA, 2, 0x1234, 0xFF00, 0xFFD9})});
}

}  // namespace ZARN::Testing
