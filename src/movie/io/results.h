// The results of the movie library, level by level. Their numbers reach callers and never change.
#pragma once

#include <concepts>
#include <cstdint>
#include <utility>

namespace ZARN::Movie {

enum class CursorResult : uint32_t { Success = 0, OutOfMemory = 1, ShortInput = 3, NoRoom = 4 };

enum class FileResult : uint32_t {
    Success = 0,
    Incomplete = 1,   ///< A transfer moved fewer bytes than asked.
    Misaligned = 2,   ///< A size or offset is not a whole number of sectors.
    Unavailable = 3,  ///< Not open in that direction, or an open, seek or size query failed.
};

enum class ReaderResult : uint32_t {
    Success = 0,
    NoFile = 1,
    NotReadable = 2,
    ReadFailed = 4,
    OutOfMemory = 6,
    ShortRead = 10,
};

enum class OutputResult : uint32_t { Success = 0, ShortWrite = 4 };

enum class AtomResult : uint32_t {
    Success = 0,
    NotFound = 1,       ///< Or a bad argument.
    NotApplicable = 2,  ///< To this kind of atom or track.
    Missing = 3,
    Malformed = 4,  ///< The input ran out, or contradicts itself.
    NoRoom = 5,
    WrongType = 6,
    OutOfMemory = 7,
    Unavailable = 8,  ///< A required child is missing, a table is empty, or a place is taken.
    Unsupported = 9,
    InvalidState = 10,
    ZeroSize = 11,
    CountMismatch = 12,
    ZeroTimeScale = 13,
};

/// The result of an operation on a whole movie. A failure of a lower level keeps its number in the
/// low 16 bits, above `ModelError` or `WriteError`.
enum class MovieResult : uint32_t {
    Success = 0,
    NotAMovie = 1,  ///< No `ftyp` or no `moov` was found.
    BadLayout = 3,  ///< The layout is not done or done twice, or the telemetry track is ambiguous.
    BadArgument = 4,
    TableTooShort = 6,
    InputUnavailable = 9,
    OutputUnavailable = 10,

    ModelError = 0x10000,  ///< While reading a movie or editing its atoms.
    WriteError = 0x20000,  ///< While laying out or writing; alone, a call in the wrong state.
    HeaderTooSmall = 0x20001,
};

template <typename T>
concept Result =
    std::same_as<T, CursorResult> || std::same_as<T, FileResult> || std::same_as<T, ReaderResult> ||
    std::same_as<T, OutputResult> || std::same_as<T, AtomResult> || std::same_as<T, MovieResult>;

template <Result T>
[[nodiscard]] constexpr bool Failed(T result) {
    return result != T::Success;
}

/// Success stays success.
template <Result T>
[[nodiscard]] constexpr MovieResult Raise(T result, MovieResult level) {
    if (!Failed(result)) return MovieResult::Success;
    return static_cast<MovieResult>(static_cast<uint32_t>(result) | static_cast<uint32_t>(level));
}

[[nodiscard]] constexpr MovieResult AsModelError(Result auto result) {
    return Raise(result, MovieResult::ModelError);
}

[[nodiscard]] constexpr MovieResult AsWriteError(Result auto result) {
    return Raise(result, MovieResult::WriteError);
}

/// A value, or the failure that stands in its place.
template <typename T, Result Code = AtomResult>
class [[nodiscard]] Answer {
public:
    Answer(T value) : value(std::move(value)) {}
    Answer(Code failure) : code(failure) {}

    explicit operator bool() const { return !Failed(code); }
    Code Error() const { return code; }

    // After a failure these give a default-constructed value.
    const T& operator*() const { return value; }
    const T* operator->() const { return &value; }

    T ValueOr(T fallback) const { return *this ? value : fallback; }

    bool operator==(const Answer&) const = default;

private:
    T value{};
    Code code = Code::Success;
};

}  // namespace ZARN::Movie
