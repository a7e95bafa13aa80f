// A movie's header, parsed, dumped and rewritten, and its samples through the demuxer.

#include <cstdlib>

#include "harness/fuzzer.h"
#include "movie/file/quicktime_file.h"
#include "movie/mux/demuxer.h"
#include "movie/remux/camera_origin.h"
#include "support/movie_bytes/camera_movie.h"
#include "support/movie_bytes/movie_bytes.h"

namespace ZARN::Fuzz {
namespace {

using namespace Movie;
using namespace Testing;

/// What the camera's movie lacks.
Bytes OtherMovie() {
    const Bytes tables =
        Join({Table("stts", 2, {2, 33, 2, 34}), Table("stsc", 3, {1, 1, 1, 2, 3, 1}),
              FullAtom("stsz", 0, {U32({6, 4})}), FullAtom("co64", 0, {U32({2}), U64({0, 9})})});
    const Bytes video = VideoEntry("hvc1", 2, 2,
                                   {Atom("hvcC"), Atom("colr", {Text("nclx"), Bytes(7)}),
                                    Atom("clap", {Bytes(32)}), Atom("gama", {Bytes(4)})});
    const Bytes esds =
        FullAtom("esds", 0, {{3, 22, 0, 1, 0, 4, 17, 0x40}, Bytes(12), {5, 2, 0x11, 0x90}});
    const Bytes tool = Atom("\xA9too", {Atom("data", {U32({1, 0}), Text("Kavri")})});
    return Join(
        {Ftyp(),
         Moov(
             {Trak({.duration = uint64_t{1} << 33, .entry = video, .tables = tables}),
              Trak({.kind = "soun",
                    .entry = SoundEntry("mp4a", 0, 2, 16, {esds}),
                    .tables = tables}),
              Trak({.kind = "soun",
                    .entry = SoundEntry("lpcm", 2, 3, 16, {Version2SoundFields(2, 24, true)}),
                    .tables = tables}),
              Trak({.kind = "text", .entry = Atom("text", {Bytes(56, 1)})}),
              Atom("udta", {FullAtom("meta", 0, {Handler("mdir", {0}), Atom("ilst", {tool})})})})});
}

/// Whatever parses can be written, and what was written stays as it is.
void CheckRewrite(MovieAtom& movie) {
    const Bytes first = Serialize(movie);
    ByteCursor cursor = ByteCursor::ForReading(first);
    MovieAtom again;
    if (Failed(again.Parse(cursor)) || Serialize(again) != first) std::abort();
}

void ReadHeader(const std::string& path) {
    FileIO file;
    QuickTimeFileReader reader;
    if (Failed(file.OpenRead(path)) || Failed(reader.OpenFile(&file))) return;

    std::string text;
    reader.movie.Dump(&text);
    static_cast<void>(IsCameraOrigin(reader));
    CheckRewrite(reader.movie);
}

void Demux(const std::string& path) try {
    const Demuxer demuxer(path);
    demuxer.Duration();
    for (const DemuxedTrack& track : demuxer.Tracks()) {
        for (const DemuxedSample& sample : track.samples) demuxer.ReadSample(sample);
    }
} catch (const MovieError&) {
}

}  // namespace

std::vector<Bytes> Seeds() {
    return {CameraMovie(), OtherMovie()};
}

void Run(std::span<const uint8_t> input) {
    const std::string path = AsFile(input);
    ReadHeader(path);
    Demux(path);
}

}  // namespace ZARN::Fuzz
