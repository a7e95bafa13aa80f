#pragma once

#include <set>
#include <string>

#include "movie/io/file_io.h"
#include "movie/remux/remux_options.h"

namespace ZARN::Movie {

/// Writes a new movie, header first, from `duration` seconds of two others, and prints a table of
/// the ranges on standard output. Paths are UTF-8. It runs on the calling thread.
///
/// The video comes from the audio/video input. It begins at a sync sample, and an edit hides what
/// lies before `start`. The telemetry begins at `metadataStart` or, for 0, at `start`.
///
/// | result | cause |
/// |---|---|
/// | `InputUnavailable` | an input cannot be opened |
/// | `OutputUnavailable` | the output cannot be created, or is one of the inputs |
/// | `BadArgument` | no `carry`, no `flags`, or a range that is negative, empty or not a number |
/// | `TableTooShort` | the composition offsets end before the range begins |
/// | a model error | an input is damaged or unsupported, or has neither video nor sound |
/// | a write error | the output cannot be written |
///
/// After a failure the output stays as far as it was written.
[[nodiscard]] MovieResult RemuxMovie(const std::string& avInputPath,
                                     const std::string& metadataInputPath,
                                     const std::string& outputPath,
                                     const std::set<RemuxCarry>& carry, double start,
                                     double duration, const RemuxProgressCallback& progress,
                                     double metadataStart, RemuxFlags flags);

/// Whether `RemuxMovie` can open the movie at `path` as its metadata input. It reads the header
/// once, as the remux would, so that a caller can decide before it has written anything.
[[nodiscard]] bool CanReadMetadataInput(const std::string& path);

/// The same for inputs that are open for reading, and stay so.
[[nodiscard]] MovieResult RemuxMovieFiles(FileIO* avInput, FileIO* metadataInput,
                                          const std::string& outputPath,
                                          const std::set<RemuxCarry>& carry, double start,
                                          double duration, const RemuxProgressCallback& progress,
                                          double metadataStart, RemuxFlags flags);

/// The same into an output that is open for writing: it is emptied, written from its start and
/// closed, and only this file is written, whatever lies at its path by then. `OutputUnavailable`,
/// with nothing written, when it is not open for writing or is one of the inputs. The progress
/// reports name no output.
[[nodiscard]] MovieResult RemuxMovieFiles(FileIO* avInput, FileIO* metadataInput, FileIO& output,
                                          const std::set<RemuxCarry>& carry, double start,
                                          double duration, const RemuxProgressCallback& progress,
                                          double metadataStart, RemuxFlags flags);

}  // namespace ZARN::Movie
