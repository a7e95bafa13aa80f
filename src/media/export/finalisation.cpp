/*
 * Completes an exported movie: remuxes its video with the source's sound, and marks it as
 * spherical by enlarging its header. For the marking, the atoms are read first, the new `moov` is
 * then built in memory, and writing it comes last. Preparation changes nothing in the movie, so a
 * prepared header can be kept and written again.
 */
#include "media/export/finalisation.h"

#include <optional>

#include "movie/file/quicktime_file.h"
#include "movie/remux/remux.h"
#include "platform/os/data_files.h"
#include "platform/os/file.h"

namespace ZARN {
namespace {

using namespace Movie;
using Platform::File;

// The 32-bit size, which counts these eight bytes too, and the type.
constexpr size_t kAtomHeaderSize = 8;

struct AtomHeader {
    uint32_t size = 0;
    FourCC type = 0;
};

/// Zeros where the bytes end too soon.
AtomHeader ReadHeader(std::span<const uint8_t> bytes) {
    ByteCursor cursor = ByteCursor::ForReading(bytes);
    AtomHeader header;
    return cursor.Read(header.size) && cursor.Read(header.type) ? header : AtomHeader();
}

// Big-endian, as atoms store it: 300 becomes 00 00 01 2C. Bits above 32 would be lost, so the
// caller checks the range.
void WriteSize(std::span<uint8_t> atom, size_t size) {
    for (int i = 0; i < 4; ++i) atom[i] = static_cast<uint8_t>(size >> (24 - 8 * i));
}

// Steps over the direct children of `moov` by their sizes. The offset found is relative to the
// start of `moov`, not to the file.
std::optional<FileRange> FindFirstTrack(std::span<const uint8_t> moov) {
    const AtomHeader movie = ReadHeader(moov);
    if (movie.type != "moov"_cc || movie.size != moov.size()) return std::nullopt;
    for (size_t offset = kAtomHeaderSize; offset < moov.size();) {
        const AtomHeader child = ReadHeader(moov.subspan(offset));
        // A size of zero would keep the loop in place for ever, and one beyond the rest would
        // reach outside the span. The zeros that `ReadHeader` gives for a cut-off header end the
        // search here too.
        if (child.size < kAtomHeaderSize || child.size > moov.size() - offset) break;
        if (child.type == "trak"_cc) return FileRange{offset, child.size};
        offset += child.size;
    }
    return std::nullopt;
}

struct MovieHeader {
    uint64_t offset;
    Bytes bytes;
};

std::optional<MovieHeader> ReadMovieHeader(const File& movie) {
    FileIO file;
    QuickTimeFileReader reader;
    ByteCursor cursor;
    if (Failed(file.Adopt(movie.Duplicate(), FileAccess::Read)) ||
        Failed(reader.Open(&file, cursor))) {
        return std::nullopt;
    }
    return MovieHeader{reader.moovOffset, {cursor.Window().begin(), cursor.Window().end()}};
}

}  // namespace

bool RemuxWithSource(const SideFiles& files, const File& source,
                     const Platform::FileStatus& sourceAtStart) {
    using Side = SideFiles::Side;
    // The file that was opened is read, whatever now lies at its path; but a recording that was
    // written over meanwhile would give its sound to pictures that it does not match.
    const std::optional<Platform::FileStatus> now = source.Status();
    if (!now || now->size != sourceAtStart.size || now->modified != sourceAtStart.modified) {
        return false;
    }
    FileIO video;
    FileIO sound;
    FileIO output;
    // The chain stops at the first failure, so the remux runs only once all three files have been
    // adopted.
    return !Failed(video.Adopt(files.Duplicate(Side::Movie), FileAccess::Read)) &&
           !Failed(sound.Adopt(source.Duplicate(), FileAccess::Read)) &&
           !Failed(output.Adopt(files.Duplicate(Side::Remux), FileAccess::Write)) &&
           !Failed(RemuxMovieFiles(&video, &sound, output, {RemuxCarry::Telemetry}, 0, kRemuxToEnd,
                                   {}, 0, RemuxFlags::KeepSpatialSound | RemuxFlags::Unfiltered));
}

std::optional<Bytes> ReadSphericalAtoms(const std::filesystem::path& workingDirectory) {
    return Platform::ReadDataFile(kSphericalAtomsFile, {}, workingDirectory);
}

std::optional<SphericalHeader> PrepareSphericalHeader(const File& movie,
                                                      std::span<const uint8_t> atoms) {
    const std::optional<MovieHeader> header = ReadMovieHeader(movie);
    const std::optional<uint64_t> end = movie.Size();
    if (!header || !end) return std::nullopt;
    return SphericalHeader{header->offset, *end, InsertUserData(header->bytes, atoms)};
}

bool WriteSphericalHeader(File& movie, const SphericalHeader& header) {
    constexpr uint8_t kSkip[] = {'s', 'k', 'i', 'p'};
    // These calls return an error code, so a true value is a failure and skips the rest. The flush
    // has to come between the writes: were the old header retired before the new one is on the
    // disk, a crash could leave the movie with neither. Writing at +4 changes the type and leaves
    // the size, so the atoms after it are still found.
    if (movie.WriteAt(header.end, header.moov) || movie.Flush() ||
        movie.WriteAt(header.oldOffset + 4, kSkip)) {
        // If even this fails, the old header still comes first and is the one that counts.
        [[maybe_unused]] const std::error_code cut = movie.Truncate(header.end);
        return false;
    }
    return true;
}

std::vector<uint8_t> InsertUserData(std::span<const uint8_t> moov, std::span<const uint8_t> atoms) {
    Bytes copy(moov.begin(), moov.end());
    const std::optional<FileRange> track = FindFirstTrack(moov);
    if (!track || moov.size() + atoms.size() > UINT32_MAX) return copy;

    const auto trackEnd = static_cast<ptrdiff_t>(track->offset + track->size);
    copy.insert(copy.begin() + trackEnd, atoms.begin(), atoms.end());
    // Only the two atoms around the insertion grow. With a `moov` of 1000 bytes, a track of 600 at
    // offset 116 and 50 bytes of atoms, the insertion is at 716, and the sizes become 1050 and
    // 650.
    WriteSize(copy, copy.size());
    WriteSize(std::span(copy).subspan(track->offset), track->size + atoms.size());
    return copy;
}

}  // namespace ZARN
