/*
 * Assembles one small movie that exercises many kinds of atom, then derives damaged copies of it.
 * The tracks share a single `mdat` of counting bytes, in which each has its own range, and their
 * chunk offsets hold only while that `mdat` comes straight after `ftyp`. The damaged copies are
 * made by locating atoms by type in the finished bytes and overwriting a few of them, so the file
 * keeps its length.
 */
#include "support/movie_bytes/camera_movie.h"

#include "support/movie_bytes/movie_bytes.h"

namespace ZARN::Testing {
namespace {

// The 20 bytes of `ftyp` and the 8-byte header of `mdat`.
constexpr int64_t kSamplesOffset = 28;
constexpr size_t kSamplesSize = 200;

// Each byte tells its own position, so a read from the wrong place gives different values.
// Positions repeat after 256 bytes, which the 200 bytes of samples stay below.
Bytes Counting(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

// One chunk holds all of a track's samples. The ranges within `mdat` are 0 to 4 for timecode, 4 to
// 70 for video, 70 to 134 for sound at 8 bytes a frame, and 140 to 180 for telemetry.
Bytes Chunk(int64_t samples, int64_t offset) {
    return Join({Table("stsc", 3, {1, samples, 1}), Table("stco", 1, {kSamplesOffset + offset})});
}

// The edit list starts with 20 ticks of nothing (media time -1) and then plays 220 ticks, which at
// 600 a second equal the 11 frames at 30. The composition offsets include a negative one, hence
// version 1 of `ctts`. The reference to track 9 must match the id of the timecode track.
Bytes VideoTrack() {
    return Trak({
        .duration = 11,
        .handlerName = Text("\x09Kavri AVC"),
        .entry = VideoEntry("avc1", 64, 48,
                            {Atom("avcC", {Text("config")}), Atom("pasp", {U32({4, 3})}),
                             Atom("colr", {Text("nclc"), U16({1, 2, 6})})}),
        .tables = Join({Table("stts", 2, {11, 1}), Table("ctts", 2, {10, 0, 1, -1}, 1),
                        Table("stss", 1, {7, 1}), FullAtom("sdtp", 0, {{0x20, 0x10}}),
                        SizeTable({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), Chunk(11, 4)}),
        .children = Join({Atom("edts", {Table("elst", 3, {20, -1, 0x10000, 220, 0, 0x10000})}),
                          Atom("tref", {Atom("tmcd", {U32({9})})}), Atom("uuid", {Counting(20)})}),
    });
}

Bytes SoundTrack() {
    // `enda` with 1 marks the samples as little-endian, and the size of 8 with a zero type is the
    // atom that ends the list.
    const Bytes wave =
        Atom("wave", {Atom("frma", {Text("in32")}), Atom("enda", {U16({1})}), U32({8, 0})});
    return Trak({
        .kind = "soun",
        .id = 2,
        .timeScale = 48000,
        .duration = 8,
        .entry = SoundEntry("in32", 1, 2, 16, {U32({1, 4, 8, 2}), wave, Atom("SA3D", {Bytes(12)})}),
        .tables =
            Join({Table("stts", 2, {8, 1}), FullAtom("stsz", 0, {U32({1, 8})}), Chunk(8, 70)}),
    });
}

// One sample covers all 11 frames. Its four bytes are the first of `mdat`, 00 01 02 03, so the
// big-endian value is 66051.
Bytes TimecodeTrack() {
    return Trak({
        .kind = "tmcd",
        .id = 9,
        .duration = 11,
        .entry = Atom("tmcd", {U16({0, 0, 0, 1}),
                               U32({0, 2, 30, 1}),
                               {30, 0},
                               Atom("name", {U16({4, 7}), Text("Reel")})}),
        .tables = Join({Table("stts", 2, {1, 11}), SizeTable({4}), Chunk(1, 0)}),
    });
}

// 11 frames at 30 a second are 366.7 ms, rounded to 367.
Bytes TelemetryTrack() {
    return Trak({
        .kind = "meta",
        .id = 4,
        .timeScale = 1000,
        .duration = 367,
        .handlerName = Text("\x09Kavri MET"),
        .entry = Atom("ktmd", {U16({0, 0, 0, 1}), U32({0})}),
        .tables = Join({Table("stts", 2, {1, 367}), SizeTable({40}), Chunk(1, 140)}),
    });
}

Bytes UserData() {
    // The outer repeat of 44 covers the inner entry exactly: an 8-byte header and one structure of
    // 36 bytes.
    const Bytes highlights =
        Join({Text("DEVC"), U16({1, 44}), Text("HLMT?\x24"), U16({1}), Bytes(36)});
    // `Lens` and `LENS` differ only in case, `FOV` gets a zero as its fourth character, and the
    // text of `FIRM` contains printf directives. The zero word at the end closes the list.
    return Atom("udta", {Atom("MUID", {Counting(3)}), Atom("FIRM", {Text("K1.0 %s%n"), Bytes(3)}),
                         Atom("note", {Text("A text of two lines,\nand longer than a row")}),
                         Atom("KTLM", {highlights}), Atom("CAME", {Counting(30)}),
                         Atom("SETT", {Counting(6)}), Atom("Lens", {Text("Sx")}),
                         Atom("LENS", {Text("Ty")}), Atom("FOV", {Text("wide")}),
                         Atom("QRID", {Text("rec")}), Atom("QSID", {Text("ses"), Bytes(1)}),
                         Atom("QMRK", {U32({2, 1050, 61000, 0x01020304}), Bytes(388)}), U32({0})});
}

}  // namespace

Bytes CameraMoov() {
    return Moov({Atom("iods", {Text("ab")}), VideoTrack(), SoundTrack(), TimecodeTrack(),
                 TelemetryTrack(), UserData()});
}

Bytes CameraMovie() {
    return Join({Ftyp(), Atom("mdat", {Counting(kSamplesSize)}), CameraMoov()});
}

std::vector<DamagedMovie> MoviesWithLyingSizes() {
    const Bytes movie = CameraMovie();
    std::vector<DamagedMovie> movies;
    // `field` counts from the atom's size field, and the first atom of the type is the one
    // patched. The case number is the index in the result.
    const auto lie = [&](const std::string& type, size_t field, const Bytes& claim) {
        movies.push_back(
            {type + " + " + std::to_string(field) + ", case " + std::to_string(movies.size()),
             Patched(movie, OffsetOf(movie, type) + field, claim)});
    };

    for (const std::string type :
         {"moov", "mvhd", "iods", "trak", "tkhd", "edts", "elst", "tref", "tmcd",
          "uuid", "mdia", "hdlr", "minf", "dref", "url ", "stbl", "stsd", "avc1",
          "avcC", "stts", "sdtp", "wave", "SA3D", "name", "udta", "KTLM", "QMRK"}) {
        // Less than the 8 bytes of the header itself; the next claim reaches far past the end of
        // the file.
        lie(type, 0, U32({7}));
        lie(type, 0, U32({0xFFFFFFF8}));
        // A 64-bit size that would step nowhere, and one that would step back.
        lie(type, 0, Join({U32({1}), Text(type), U64({8})}));
        lie(type, 0, Join({U32({1}), Text(type), U64({-16})}));
    }

    // Counts that reach just into the next atom, and far beyond the file.
    const struct {
        std::string type;
        size_t field;
        int64_t count;
    } tables[] = {{"elst", 12, 2}, {"dref", 12, 1}, {"stsd", 12, 1},
                  {"stts", 12, 1}, {"ctts", 12, 2}, {"stss", 12, 2},
                  {"stsc", 12, 1}, {"stco", 12, 1}, {"stsz", 16, 11}};
    for (const auto& table : tables) {
        lie(table.type, table.field, U32({table.count + 1}));
        lie(table.type, table.field, U32({0xFFFFFFFF}));
    }
    return movies;
}

std::vector<DamagedMovie> MoviesWithAChangedByte() {
    const Bytes movie = CameraMovie();
    std::vector<DamagedMovie> movies;
    for (size_t offset = OffsetOf(movie, "moov"); offset < movie.size(); ++offset) {
        // Zero becomes 0xFF and anything else zero, so every copy really differs from the movie.
        const uint8_t changed = movie[offset] == 0 ? 0xFF : 0;
        movies.push_back({"byte " + std::to_string(offset), Patched(movie, offset, {changed})});
    }
    return movies;
}

}  // namespace ZARN::Testing
