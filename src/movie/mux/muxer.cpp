/*
 * Writes a movie front to back and returns once to fill in the size of its media data. Each public
 * operation enters State, which locks it and refuses to go on after a failed write or after
 * Finish. A sample goes first to its track's recorder, which notes the position, and then to the
 * end of the file. Finish turns the recorders into the movie atom, appends that and writes the
 * real header over the placeholder that Begin left before the samples.
 */
#include "movie/mux/muxer.h"

#include <algorithm>
#include <mutex>
#include <numeric>

#include "movie/atoms/movie_atom.h"
#include "movie/mux/track_recorder.h"
#include "platform/os/file.h"

namespace ZARN::Movie {
namespace {

/// A scale in which the edits of all tracks are exact, if there is one that leaves 32 bits good for
/// more than an hour.
uint32_t MovieTimeScale(const std::vector<TrackRecorder>& tracks) {
    constexpr uint64_t kFinest = 1'000'000;
    // There must be a track, which MakeMovie checks first.
    uint64_t scale = tracks.front().Format().timeScale;
    for (const TrackRecorder& track : tracks) {
        const uint64_t common = std::lcm(scale, uint64_t{track.Format().timeScale});
        // Scales of 48000 and 30000 give 240000, in which both are exact. For 90000 and 44100 the
        // common multiple is 4410000, over the limit, so the larger scale, 90000, is taken and
        // times of the other track may be rounded.
        scale = common <= kFinest ? common : std::max<uint64_t>(scale, track.Format().timeScale);
    }
    return static_cast<uint32_t>(scale);
}

/// Always 16 bytes: where the short header serves, an empty atom stands before it.
Bytes MediaDataHeader(uint64_t payloadSize) {
    MdatAtomPrefix mdat;
    mdat.Size = MdatAtomPrefix::SizeFor(payloadSize);
    FreeAtom filler(kShortHeaderLength);

    // The length is fixed so that Finish can replace the placeholder in place, whichever header
    // the final size needs. A short header of 8 bytes follows a filler of 8; a long one fills all
    // 16.
    Bytes bytes = HeaderLength(mdat.Size) == kShortHeaderLength ? Serialize(filler) : Bytes();
    const size_t fillerSize = bytes.size();
    bytes.resize(kLongHeaderLength);
    ByteCursor cursor = ByteCursor::ForWriting(std::span(bytes).subspan(fillerSize));
    // Failure is reported as empty bytes, which Finish turns into an error.
    if (Failed(mdat.Write(cursor))) bytes.clear();
    return bytes;
}

}  // namespace

class Muxer::State {
public:
    /// Every operation holds this from start to end.
    std::unique_lock<std::mutex> Enter() {
        std::unique_lock lock(mutex);
        // Comes before the check for an open file, so that an earlier write error is reported as
        // itself. The caller must keep the lock that is returned, and nothing inside State may
        // call Enter again, as the mutex is not recursive.
        Check(failure);
        if (!file.IsOpen()) throw MovieError(MovieError::Kind::Misuse, "the movie is finished");
        return lock;
    }

    void Open(const std::filesystem::path& path, FourCC brand) {
        if (const std::error_code error = file.Open(path, Platform::File::Mode::Replace)) {
            throw MovieError(MovieError::Kind::CannotOpen,
                             "cannot create " + path.string() + ": " + error.message());
        }
        Begin(brand);
    }

    void Take(Platform::File opened, FourCC brand) {
        file = std::move(opened);
        // A file that is taken over may hold an earlier movie.
        if (const std::error_code error = file.Truncate(0)) {
            throw MovieError(MovieError::Kind::CannotOpen,
                             "cannot empty the movie's file: " + error.message());
        }
        Begin(brand);
    }

    // The reference holds only until a track is added, which may move the vector, so it must not
    // outlive the caller's lock.
    TrackRecorder& Track(size_t index) {
        if (index >= tracks.size()) throw MovieError(MovieError::Kind::Misuse, "no such track");
        return tracks[index];
    }

    void WriteSample(size_t track, std::span<const uint8_t> bytes, const SampleTiming& timing) {
        // Recorded before it is written, since the position is where the bytes are about to go. If
        // the write then fails, the recorder has a sample too many, but the stored failure keeps
        // Finish from using it.
        Track(track).Record(position, bytes.size(), timing);
        Append(bytes);
    }

    void Finish() {
        // Built before anything is written: without a track this throws while the file is still
        // open and unchanged, so the caller can add one and go on.
        MovieAtom movie = MakeMovie();
        // Must be taken before the movie atom is appended, which moves `position` past the
        // samples.
        const Bytes mdatHeader = MediaDataHeader(position - samplesOffset);
        const Bytes moov = Serialize(movie);
        if (moov.empty() || mdatHeader.empty())
            Check(std::make_error_code(std::errc::value_too_large));
        Append(moov);
        // With a file type of 24 bytes the placeholder lies at 24 and the samples start at 40, so
        // the header goes to 40 - 16 = 24.
        Check(file.WriteAt(samplesOffset - mdatHeader.size(), mdatHeader));
        Check(file.Close());
    }

    std::vector<TrackRecorder> tracks;
    UnparsedAtoms userData;

private:
    void Begin(FourCC brand) {
        FtypAtom fileType;
        fileType.MajorBrand = brand;
        fileType.MinorVersion = 0;
        fileType.CompatibleBrands = {brand, "isom"_cc};
        Append(Serialize(fileType));
        Append(MediaDataHeader(0));
        samplesOffset = position;
    }

    void Check(std::error_code error) {
        if (!error) return;
        // Kept so that Enter throws it again on every later call.
        failure = error;
        throw MovieError(MovieError::Kind::CannotWrite,
                         "cannot write the movie: " + error.message());
    }

    void Append(std::span<const uint8_t> bytes) {
        Check(file.WriteAt(position, bytes));
        // Moves only after a write that succeeded.
        position += bytes.size();
    }

    MovieAtom MakeMovie() const {
        if (tracks.empty()) throw MovieError(MovieError::Kind::Misuse, "a movie needs a track");
        const bool keepEmptyTracks = std::ranges::all_of(tracks, &TrackRecorder::IsEmpty);

        MovieAtom movie;
        MovieHeaderAtom& header = movie.MovieHeader;
        header.TimeScale = MovieTimeScale(tracks);
        for (const TrackRecorder& track : tracks) {
            if (track.IsEmpty() && !keepEmptyTracks) continue;
            // Numbers are given to the tracks that are kept, without gaps, so they need not follow
            // the indexes that AddTrack returned. The counter ends at the next free number, as the
            // header requires.
            movie.Tracks.push_back(track.MakeAtom(header.NextTrackNumber++, header.TimeScale));
            header.Duration = std::max(header.Duration, movie.Tracks.back().TrackHeader.Duration);
        }
        if (!userData.empty()) movie.UserData.emplace().OtherAtoms = userData;
        return movie;
    }

    std::mutex mutex;
    Platform::File file;
    std::error_code failure;
    uint64_t position = 0;
    uint64_t samplesOffset = 0;
};

Muxer::Muxer(const std::filesystem::path& path, FourCC brand) : state(std::make_unique<State>()) {
    state->Open(path, brand);
}

Muxer::Muxer(Platform::File file, FourCC brand) : state(std::make_unique<State>()) {
    state->Take(std::move(file), brand);
}

// Defined here because State is incomplete in the header, where unique_ptr could not delete it.
Muxer::~Muxer() = default;

size_t Muxer::AddTrack(const TrackFormat& format) {
    const auto lock = state->Enter();
    state->tracks.emplace_back(format);
    return state->tracks.size() - 1;
}

void Muxer::SetSampleDescription(size_t track, std::span<const uint8_t> description) {
    const auto lock = state->Enter();
    state->Track(track).SetSampleDescription(description);
}

void Muxer::SetUserData(FourCC type, std::span<const uint8_t> payload) {
    const auto lock = state->Enter();
    state->userData[type] = UnparsedAtom(type, {payload.begin(), payload.end()});
}

void Muxer::WriteSample(size_t track, std::span<const uint8_t> bytes, const SampleTiming& timing) {
    const auto lock = state->Enter();
    state->WriteSample(track, bytes, timing);
}

void Muxer::WriteSample(size_t track, std::span<const uint8_t> bytes,
                        std::chrono::microseconds time, std::chrono::microseconds duration,
                        bool isSync) {
    const auto lock = state->Enter();
    const TrackFormat& format = state->Track(track).Format();
    // A negative duration becomes 0 and one too long for 32 bits the largest value, instead of
    // wrapping in the cast.
    const auto ticks =
        static_cast<uint32_t>(std::clamp<int64_t>(format.ToTicks(duration), 0, kMax32));
    // Calls State directly: the public overload would lock the mutex a second time.
    state->WriteSample(track, bytes, {format.ToTicks(time), ticks, isSync});
}

void Muxer::Finish() {
    const auto lock = state->Enter();
    state->Finish();
}

}  // namespace ZARN::Movie
