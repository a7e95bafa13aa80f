#pragma once

#include <optional>
#include <string_view>

#include "movie/atoms/movie_atom.h"
#include "movie/io/file_reader.h"

namespace ZARN::Movie {

/// The name of the handler of the track that holds the camera's telemetry.
constexpr std::string_view TelemetryHandlerName = "Kavri MET";

/// All of a movie but its samples.
struct QuickTimeFile {
    /// The `n` of the one metadata track that is named as telemetry, if there is exactly one.
    std::optional<uint32_t> FindTelemetryTrack() const;

    MovieAtom movie;
    FtypAtom fileType;
};
using QuickTime64 = QuickTimeFile;

struct FileRange {
    uint64_t offset = 0;
    uint64_t size = 0;

    bool operator==(const FileRange&) const = default;
};

/// Whether a file whose first atom has this type may be a movie.
bool CanBeginMovie(FourCC type);

/// Fills the model from a file. It is opened once, and discarded if that fails.
class QuickTimeFileReader : public QuickTimeFile {
public:
    enum class FileTypeRule {
        Required,
        /// Classic QuickTime movies have none; the first atom must still be one that can begin a
        /// movie. The file type then stays empty.
        Optional,
    };

    /// `file` must stay open for reading while the reader is in use. On success the window of
    /// `cursor` holds the `moov` atom. `NotAMovie`, or a model error when a read or a parse fails.
    [[nodiscard]] MovieResult Open(FileIO* file, ByteCursor& cursor,
                                   FileTypeRule rule = FileTypeRule::Required);
    [[nodiscard]] MovieResult OpenFile(FileIO* file);

    // These walk the top-level atoms of the attached file. The model errors are `NotFound` for an
    // atom of size 0, `NotApplicable` when the first atom cannot begin a movie, `Malformed` for an
    // impossible size, and the reader's, which include the end of the file.
    Answer<FileRange, MovieResult> FindFtyp() { return FindAtom(fileType.Type); }
    Answer<FileRange, MovieResult> FindMoov() { return FindAtom(movie.Type); }

    SyncFileReader reader;
    uint64_t moovOffset = 0;
    uint64_t moovSize = 0;

private:
    Answer<FileRange, MovieResult> FindAtom(FourCC type);
    Answer<FileRange, MovieResult> Load(QuickTimeAtom& atom, ByteCursor& cursor);
};

/// Looks through the bytes of a `moov`, parsed or not, for a way of storing samples that the model
/// does not see, so that a track would seem short or lead to the wrong bytes. Says which in words.
std::optional<std::string_view> FindUnsupportedStorage(std::span<const uint8_t> moov);

}  // namespace ZARN::Movie
