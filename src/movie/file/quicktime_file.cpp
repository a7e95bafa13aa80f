/*
 * Locates the `ftyp` and `moov` atoms of a file, reads each whole and parses it into the model.
 * Open loads them one after the other through the same cursor, `moov` last, so that its bytes are
 * what the caller is left with. Apart from that, a recursive scan of raw `moov` bytes looks for
 * ways of storing samples that the model cannot follow.
 */
#include "movie/file/quicktime_file.h"

#include <algorithm>

namespace ZARN::Movie {
namespace {

// Takes the cursor by value, so the caller's stays where it was. An entry too short to hold its
// flags is passed over and does not count as a reference to another file.
bool RefersToAnotherFile(ByteCursor dataReferences) {
    constexpr uint64_t kVersionFlagsAndCount = 8;
    if (!dataReferences.Skip(kVersionFlagsAndCount)) return false;
    for (AtomWalk walk(dataReferences); walk.Next();) {
        uint32_t versionAndFlags = 0;
        if (!walk.Payload().Read(versionAndFlags)) continue;
        if ((versionAndFlags & DataReference::kSelfContained) == 0) return true;
    }
    return false;
}

/// `path` names the containers that lead to the sample tables, from the siblings' level down.
std::optional<std::string_view> FindUnsupportedStorage(const ByteCursor& siblings,
                                                       std::span<const FourCC> path) {
    for (AtomWalk walk(siblings); walk.Next();) {
        const FourCC type = walk.Type();
        if (type == "mvex"_cc) return "the movie is fragmented";
        if (type == "stz2"_cc) return "the movie has a compact table of sample sizes";
        if (type == "dref"_cc && RefersToAnotherFile(walk.Payload())) {
            return "the movie keeps samples in another file";
        }

        // The data information stands beside the last container of the path.
        if (!path.empty() && (type == path.front() || (path.size() == 1 && type == "dinf"_cc))) {
            // Entering either container uses up a step of the path. For the data information that
            // leaves it empty, so its children are checked but not entered. A child without a
            // finding does not end the loop, so later tracks are searched too.
            if (auto found = FindUnsupportedStorage(walk.Payload(), path.subspan(1))) return found;
        }
    }
    return std::nullopt;
}

}  // namespace

bool CanBeginMovie(FourCC type) {
    constexpr std::array kTypes = {"moov"_cc, "mdat"_cc, "ftyp"_cc, "wide"_cc, "free"_cc};
    return std::ranges::count(kTypes, type) > 0;
}

std::optional<uint32_t> QuickTimeFile::FindTelemetryTrack() const {
    const std::vector<uint32_t> found = movie.FindMetadataTracksByName(TelemetryHandlerName);
    return found.size() == 1 ? std::optional(found.front()) : std::nullopt;
}

Answer<FileRange, MovieResult> QuickTimeFileReader::FindAtom(FourCC type) {
    ByteCursor cursor;
    for (uint64_t offset = 0;;) {
        // Reads enough for the longer form of header, which is why the result of the peek is used
        // unchecked.
        const ReaderResult result = reader.ReadAndWait(cursor, offset, kLongHeaderLength);
        if (Failed(result)) return AsModelError(result);

        const AtomHeader header = *PeekAtomHeader(cursor);
        // An atom of size 0 gives no distance to the next one, and adding it would repeat this
        // offset for ever. The test comes before the match, so a wanted atom of size 0 is not
        // found either.
        if (header.size == 0) return AsModelError(AtomResult::NotFound);
        if (offset == 0 && !CanBeginMovie(header.type)) {
            return AsModelError(AtomResult::NotApplicable);
        }
        if (header.type == type) return FileRange{offset, header.size};

        // Offsets are kept within the signed 64-bit range; a size that does not fit is refused
        // before it is added.
        const uint64_t room = std::numeric_limits<int64_t>::max() - offset;
        if (!header.FitsIn(room)) return AsModelError(AtomResult::Malformed);
        offset += header.size;
    }
}

Answer<FileRange, MovieResult> QuickTimeFileReader::Load(QuickTimeAtom& atom, ByteCursor& cursor) {
    const Answer<FileRange, MovieResult> range = FindAtom(atom.Type);
    // Every failure to find the atom becomes `NotAMovie`, while failures after that are model
    // errors. Open depends on the difference to tell a missing file type from a damaged one.
    if (!range) return MovieResult::NotAMovie;
    // Compares the size that the header claims with the file before that many bytes are requested.
    if (!reader.Holds(range->offset, range->size)) return AsModelError(AtomResult::Malformed);

    const ReaderResult read = reader.ReadAndWait(cursor, range->offset, range->size);
    if (Failed(read)) return AsModelError(read);
    const AtomResult parsed = atom.Parse(cursor);
    return Failed(parsed) ? AsModelError(parsed) : range;
}

MovieResult QuickTimeFileReader::Open(FileIO* file, ByteCursor& cursor, FileTypeRule rule) {
    if (const ReaderResult result = reader.AttachFile(file); Failed(result)) {
        return AsModelError(result);
    }
    const auto ftyp = Load(fileType, cursor);
    // Only a file type that was not found is forgiven; one that was found but cannot be read or
    // parsed still fails. The search for `moov` starts again at offset 0, so the check of the
    // first atom applies in both modes.
    const bool mayLack = rule == FileTypeRule::Optional && ftyp.Error() == MovieResult::NotAMovie;
    if (!ftyp && !mayLack) return ftyp.Error();
    const auto moov = Load(movie, cursor);
    if (!moov) return moov.Error();

    moovOffset = moov->offset;
    moovSize = moov->size;
    return MovieResult::Success;
}

MovieResult QuickTimeFileReader::OpenFile(FileIO* file) {
    ByteCursor cursor;
    return Open(file, cursor);
}

std::optional<std::string_view> FindUnsupportedStorage(std::span<const uint8_t> moov) {
    // The path starts with `moov` itself because the bytes include that atom's header.
    constexpr std::array kPath = {"moov"_cc, "trak"_cc, "mdia"_cc, "minf"_cc, "stbl"_cc};
    return FindUnsupportedStorage(ByteCursor::ForReading(moov), kPath);
}

}  // namespace ZARN::Movie
