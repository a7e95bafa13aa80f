// Opening a movie and finding all of its samples takes time in proportion to their number.
#include <stdexcept>

#include <malloc.h>

#include "harness/benchmark.h"
#include "movie/file/quicktime_file.h"
#include "movie/mux/demuxer.h"

namespace ZARN::Bench {
namespace {

using namespace Movie;

constexpr const char* kPath = "movie.mov";

void Check(bool succeeded) {
    if (!succeeded) throw std::runtime_error("the movie library failed");
}

/// Only the header, and one in which no table has long runs, so that each grows with the movie.
void WriteMovie(uint32_t samples) {
    QuickTimeFile file;
    Check(static_cast<bool>(file.movie.AddVideoTrack({.width = 64, .height = 48})));
    SampleTableAtom& table = *file.movie.Tracks.front().SampleTable();
    table.SyncSamples.emplace();
    table.CompositionOffsets.emplace();

    for (uint32_t chunk = 0; table.SampleCount() < samples; ++chunk) {
        const std::vector<uint32_t> sizes(4 + chunk % 2 * 2, 1000 + chunk % 7);
        table.SyncSamples->Append(table.SampleCount() + 1);
        table.CompositionOffsets->AppendSamples(static_cast<uint32_t>(sizes.size()),
                                                chunk % 2 * 1001);
        Check(!Failed(table.AppendChunk(uint64_t{chunk} * 8192, sizes, 1001 + chunk % 2)));
    }
    Check(!Failed(file.movie.SetVideoEditLists(30000, 0, 0)));

    FileIO output;
    Check(!Failed(output.OpenWrite(kPath, WriteMode::CreateAlways)) &&
          !Failed(output.Write(Serialize(file.fileType))) &&
          !Failed(output.Write(Serialize(file.movie))));
}

void LocateAll() {
    FileIO file;
    QuickTimeFileReader reader;
    Check(!Failed(file.OpenRead(kPath)) && !Failed(reader.OpenFile(&file)));
    const uint32_t count = reader.movie.Tracks.front().SampleTable()->SampleCount();
    for (uint32_t i = 0; i < count; ++i)
        Check(static_cast<bool>(reader.movie.LocateVideoSample(0, i)));
}

struct Times {
    double locating;
    double demuxing;
};

Times Measure(uint32_t samples) {
    WriteMovie(samples);
    return {Seconds(LocateAll, 9), Seconds([] { Demuxer demuxer(kPath); }, 9)};
}

}  // namespace

void Run() {
    // Otherwise the heap keeps the small movie's pages between runs, and only the large one pays
    // for fresh memory, as a first opening does.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);

    const Times large = Measure(1'000'000);
    const Times small = Measure(100'000);
    ReportFigure("open a movie and locate 1,000,000 samples", large.locating * 1000, "ms");
    ReportAtMost("locating 1,000,000 samples / 100,000", large.locating / small.locating, 15);
    ReportAtMost("demuxer's index of 1,000,000 samples / 100,000", large.demuxing / small.demuxing,
                 15);
}

}  // namespace ZARN::Bench
