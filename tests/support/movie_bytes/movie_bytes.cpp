/*
 * Puts together movie atoms as plain bytes, from big-endian integers up to whole tracks and the
 * `moov`. Every builder takes its contents as finished bytes and prefixes a size computed from
 * them, so nothing has to be filled in later. Chunk offsets are the caller's business, since no
 * builder knows where its atom will end up. Two further helpers find an atom in finished bytes and
 * overwrite part of it, which is how damaged files can be made.
 */
#include "support/movie_bytes/movie_bytes.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace ZARN::Testing {
namespace {

// Above 2^31 but below 2^32: it fits a 32-bit field only if that is read as unsigned.
constexpr int64_t kCreationTime = 3'786'912'000;

template <typename Values>
Bytes BigEndian(int size, const Values& values) {
    Bytes bytes;
    for (const int64_t value : values) {
        // The shift comes before the mask and keeps the sign, so -1 in two bytes gives FF FF.
        for (int byte = size - 1; byte >= 0; --byte) bytes.push_back(value >> (8 * byte) & 0xFF);
    }
    return bytes;
}

Bytes TypeCode(std::string_view type) {
    Bytes code = Text(type);
    code.resize(4);
    return code;
}

Bytes Identity() {
    // The first two ones of the diagonal are 16.16 fixed-point numbers, the last is 2.30, hence
    // 0x40000000.
    return U32({0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000});
}

Bytes MediaHeaderFor(const std::string& kind) {
    if (kind == "vide") return Atom("vmhd", {U32({1, 0, 0})});
    if (kind == "soun") return Atom("smhd", {U32({0, 0})});
    // Kinds other than video and sound, such as "tmcd" and "meta", get the empty header.
    return FullAtom("nmhd", 0, {});
}

}  // namespace

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes bytes;
    for (const Bytes& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

Bytes Text(std::string_view text) {
    return {text.begin(), text.end()};
}

Bytes U16(std::initializer_list<int64_t> values) {
    return BigEndian(2, values);
}

Bytes U32(const std::vector<int64_t>& values) {
    return BigEndian(4, values);
}

Bytes U64(std::initializer_list<int64_t> values) {
    return BigEndian(8, values);
}

Bytes Atom(std::string_view type, std::initializer_list<Bytes> contents) {
    const Bytes payload = Join(contents);
    return Join({U32({std::ssize(payload) + 8}), TypeCode(type), payload});
}

Bytes LongAtom(std::string_view type, std::initializer_list<Bytes> contents) {
    const Bytes payload = Join(contents);
    // A 32-bit size of 1 says that the real size follows the type in 64 bits. Those 8 bytes count
    // too, which makes 16.
    return Join({U32({1}), TypeCode(type), U64({std::ssize(payload) + 16}), payload});
}

Bytes FullAtom(std::string_view type, int version, std::initializer_list<Bytes> contents) {
    return Atom(type, {U32({version << 24}), Join(contents)});
}

Bytes Table(std::string_view type, size_t columns, const std::vector<int64_t>& values,
            int version) {
    // Six values in three columns give a count of 2. The number of values should be a multiple of
    // `columns`, as a partial row would be written but not counted.
    return FullAtom(type, version,
                    {U32({static_cast<int64_t>(values.size() / columns)}), U32(values)});
}

Bytes SizeTable(const std::vector<int64_t>& sizes) {
    // The zero ahead of the count is the uniform size, and means that a list of sizes follows.
    return FullAtom("stsz", 0, {U32({0, std::ssize(sizes)}), U32(sizes)});
}

Bytes VideoEntry(std::string_view format, int width, int height,
                 std::initializer_list<Bytes> children) {
    // The fixed fields take 78 bytes ahead of the children. 0x480000 is 72 dpi in 16.16, and the
    // final -1 stands for no colour table.
    return Atom(format,
                {U16({0, 0, 0, 1}), Bytes(16), U16({width, height}), U32({0x480000, 0x480000, 0}),
                 U16({1}), Bytes(32), U16({24, -1}), Join(children)});
}

Bytes SoundEntry(std::string_view format, int version, int channels, int bits,
                 std::initializer_list<Bytes> rest) {
    // The rate is 16.16, so 48000 goes in the upper half. Version 2 has 1.0 there, because its
    // real rate is the double in the added fields.
    return Atom(format, {U16({0, 0, 0, 1, version, 0, 0, 0, channels, bits, 0, 0}),
                         U16({version == 2 ? 1 : 48000, 0}), Join(rest)});
}

Bytes Version2SoundFields(int channels, int bits, bool bigEndian) {
    // 72 is the whole entry up to its children: 8 of header, 28 of common fields and the 36
    // written here. The flags 14 and 12 differ in bit 2, which marks big-endian samples. Two
    // channels of 24 bits give 2 * 24 / 8 = 6 bytes a packet.
    return Join({U32({72}), U64({std::bit_cast<int64_t>(96000.0)}),
                 U32({channels, 0x7F000000, bits, bigEndian ? 14 : 12, channels * bits / 8, 1})});
}

Bytes Handler(std::string_view subtype, const Bytes& name) {
    return FullAtom("hdlr", 0, {U32({0}), TypeCode(subtype), Bytes(12), name});
}

Bytes Trak(const ForeignTrack& track) {
    // One version serves both headers, so their times and durations widen together: 0xFFFFFFFF
    // still fits version 0, one more does not.
    const int version = track.duration > 0xFFFFFFFF ? 1 : 0;
    const auto time = [&](uint64_t value) {
        return BigEndian(version == 1 ? 8 : 4, std::vector{static_cast<int64_t>(value)});
    };
    const Bytes times = Join({time(kCreationTime), time(kCreationTime)});

    // Flags of 3 mark the track as enabled and used in the movie.
    const Bytes tkhd = Atom("tkhd", {U32({version << 24 | 3}), times, U32({track.id, 0}),
                                     time(track.duration), Bytes(16), Identity(), Bytes(8)});
    const Bytes mdhd = FullAtom(
        "mdhd", version, {times, U32({track.timeScale}), time(track.duration), U16({0x55C4, 0})});
    const Bytes dinf = Atom("dinf", {FullAtom("dref", 0, {U32({1}), track.reference})});
    const Bytes stbl = Atom("stbl", {FullAtom("stsd", 0, {U32({1}), track.entry}), track.tables});
    const Bytes minf = Atom("minf", {MediaHeaderFor(track.kind), dinf, stbl});
    return Atom("trak", {tkhd, track.children,
                         Atom("mdia", {mdhd, Handler(track.kind, track.handlerName), minf})});
}

Bytes Moov(std::initializer_list<Bytes> children) {
    const Bytes mvhd = FullAtom("mvhd", 0,
                                {U32({kCreationTime, kCreationTime, 600, 0, 0x10000}), U16({0x100}),
                                 Bytes(10), Identity(), Bytes(24), U32({100})});
    return Atom("moov", {mvhd, Join(children)});
}

Bytes Ftyp() {
    return Atom("ftyp", {Text("mp41"), U32({0}), Text("isom")});
}

size_t OffsetOf(const Bytes& bytes, std::string_view type, int n) {
    const Bytes code = TypeCode(type);
    auto found = bytes.begin();
    for (int i = 0; i <= n; ++i) {
        // Type codes sit 4 bytes into an atom, so the search starts there; for later rounds the
        // same step passes the previous match. Equal characters inside a payload match as well.
        // `bytes` must hold at least 4 bytes.
        found = std::search(found + 4, bytes.end(), code.begin(), code.end());
        if (found == bytes.end()) throw std::runtime_error("no atom " + std::string(type));
    }
    return found - bytes.begin() - 4;
}

Bytes Patched(Bytes bytes, size_t offset, const Bytes& patch) {
    // `at` throws if the patch runs past the end, so the length never changes.
    for (const uint8_t byte : patch) bytes.at(offset++) = byte;
    return bytes;
}

}  // namespace ZARN::Testing
