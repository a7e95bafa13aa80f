/*
 * Checks the arguments of a remux, prepares the output, and then works in two halves. The first
 * half reads both inputs and trims their tracks into one set of contents; the second writes the
 * output from those contents in a single pass. The public functions that take paths open the files
 * and hand them on, so every remux ends in the same inner function, which closes the output and
 * sends the last progress report. The contents point at readers and tracks inside the preparing
 * object, so that object has to live until the writing is over. No output is created or emptied
 * before the arguments have passed their checks.
 */
#include "movie/remux/remux.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "movie/remux/keymarks.h"
#include "movie/remux/output_movie.h"
#include "movie/remux/start_timecode.h"
#include "movie/remux/trim_table.h"

namespace ZARN::Movie {
namespace {

/// Less than any tick: it keeps a time that is a whole number of them from rounding down.
constexpr double kRoundingSlack = 1e-9;
/// The timecode is drawn in a strip of this many pixels at the foot of the picture.
constexpr uint16_t kTimecodeHeight = 16;

// Holds `carry` by reference, so it must not outlive the call that it was made for.
struct Arguments {
    const std::set<RemuxCarry>& carry;
    double start;
    double duration;
    double metadataStart;
    RemuxFlags flags;

    // A `start` or `duration` that is not a number fails its comparison and is refused by that.
    // `metadataStart` may be negative and so has no comparison, which is why it needs a test of
    // its own.
    bool AreValid() const {
        return !carry.empty() && start >= 0 && duration > 0 && !std::isnan(metadataStart);
    }
    // An infinite duration counts as running to the end too, hence the comparison with `>=`.
    bool RunToEnd() const { return duration >= kRemuxToEnd; }
};

/// Passes progress on, and sees to it that the last report says that all is done.
class ProgressReporter {
public:
    // Keeps references to both, so the callback and the path must outlive the reporter.
    ProgressReporter(const RemuxProgressCallback& callback, const std::string& path)
        : callback(callback), path(path) {}

    // The counts are kept even when nothing is passed on. The writer's first call has 0 copied and
    // is not reported, but `Finish` needs the total that it brings.
    void Update(uint64_t newCopied, uint64_t newTotal) {
        copied = newCopied;
        total = newTotal;
        if (copied != 0 && callback)
            callback(path, static_cast<double>(copied), static_cast<double>(total));
    }

    // Called once, after the last `Update`. If the writing stopped at 300 of 1000, it reports 1000
    // of 1000; if it never began, the total is still 0 and the report is 1 of 1, so that a caller
    // can divide by it. After a complete copy the counts are equal already and no second report is
    // sent.
    void Finish() {
        const uint64_t all = std::max<uint64_t>(total, 1);
        if (copied != all) Update(all, all);
    }

private:
    const RemuxProgressCallback& callback;
    const std::string& path;
    uint64_t copied = 0;
    uint64_t total = 0;
};

// Opening leaves the movie header in `moov`, which is then searched for kinds of storage that a
// remux cannot copy. A file can therefore open well and still be refused here as unsupported.
MovieResult OpenInput(QuickTimeFileReader& reader, FileIO* file) {
    ByteCursor moov;
    const MovieResult result = reader.Open(file, moov);
    if (Failed(result)) return AsModelError(result);
    return FindUnsupportedStorage(moov.Window()) ? AsModelError(AtomResult::Unsupported) : result;
}

/// The recordings of these firmware versions are cut at sync samples, with nothing hidden.
bool IsCutAtSyncSamples(const MovieAtom& movie) {
    // Without a firmware entry the movie is treated like any other.
    if (!movie.UserData || !movie.UserData->Firmware) return false;
    const std::string& version = movie.UserData->Firmware->FirmwareVersion;
    return version.starts_with("RK5.01") || version.starts_with("R27.03");
}

/// The first half of a remux: reads the inputs and decides what goes into the output.
class Preparation {
public:
    explicit Preparation(const Arguments& arguments) : arguments(arguments) {}

    /// The contents point into this object.
    MovieResult Run(FileIO* avInput, FileIO* metadataInput) {
        // Each step needs what the one before has left: the tracks come from the open readers, and
        // trimming needs the tracks. The first failure skips the rest.
        MovieResult result = OpenInputs(avInput, metadataInput);
        if (!Failed(result)) result = GatherTracks();
        if (!Failed(result)) result = Trim();
        if (Failed(result)) return result;

        // Unwanted sound goes only after trimming. Without video, the length of the source is that
        // of the first sound track gathered, even if the flags then drop that track.
        std::erase_if(tracks.sound, [&](const auto& sound) {
            return !KeepSoundTrack(*sound.info.track, arguments.flags);
        });
        // The tracks are checked twice to tell two failures apart. Here the flags have left
        // nothing to write, whatever the range; after the next step it is the range that has left
        // nothing.
        if (tracks.video.empty() && tracks.sound.empty()) return MovieResult::ModelError;
        // A sound track that ends before the range begins has nothing to give; but a range in
        // which no track has a sample gives no movie.
        std::erase_if(tracks.sound,
                      [](const auto& sound) { return sound.trim.samples.Count() == 0; });
        if (tracks.video.empty() && tracks.sound.empty()) return MovieResult::BadArgument;
        if (arguments.carry.contains(RemuxCarry::Timecode)) contents.timecode = CarryTimecode();
        if (arguments.carry.contains(RemuxCarry::UserData)) CarryUserData();

        // A `start` of 0 may mean a video that was cut elsewhere, and then the telemetry tells how
        // far into the recording it begins. If the telemetry is shown from 12.4 s, the creation
        // time below moves on by 12 s, since it counts whole seconds.
        const double skipped = arguments.start != 0 ? arguments.start : TelemetryStart();
        contents.creationTime =
            readerMeta.movie.MovieHeader.CreationTime + ToTicks(skipped, 1, Rounding::Nearest);
        contents.fileType = readerAV.fileType;
        contents.videoSource = &readerAV.reader;
        // This must be the reader whose movie `GatherTracks` took the sound tracks from, because
        // their sample positions are valid only in that file. Both places ask `SoundSource` for
        // that reason.
        contents.soundSource = &SoundSource().reader;
        contents.telemetrySource = &readerMeta.reader;
        return MovieResult::Success;
    }

    // Complete only after `Run` has succeeded.
    RemuxContents contents;

private:
    QuickTimeFileReader& SoundSource() {
        return FiltersSound(arguments.flags) ? readerMeta : readerAV;
    }

    // The metadata input has to open whatever is carried, since the creation time and the firmware
    // version are read from it in any case.
    MovieResult OpenInputs(FileIO* avInput, FileIO* metadataInput) {
        if (const MovieResult result = OpenInput(readerAV, avInput); Failed(result)) {
            std::printf("Failed to open the audio/video input file \n");
            return result;
        }
        const MovieResult result = OpenInput(readerMeta, metadataInput);
        if (Failed(result)) std::printf("Failed to open the metadata input file\n");
        return result;
    }

    MovieResult GatherTracks() {
        // Video is all or nothing: one track that cannot be described fails the whole remux.
        for (uint32_t n = 0; readerAV.movie.FindTrack(kVideoMedia, n); ++n) {
            const auto info = GatherVideoTrackInfo(readerAV.movie, n);
            if (!info) return info.Error();
            tracks.video.push_back({*info});
        }

        const MovieAtom& soundMovie = SoundSource().movie;
        for (uint32_t n = 0; const TrackAtom* track = soundMovie.FindTrack(kSoundMedia, n); ++n) {
            const auto info = GatherAudioTrackInfo(soundMovie, n);
            const bool isEmpty = track->SampleTable() && track->SampleTable()->SampleCount() == 0;
            // A sound track that cannot be described is passed over if it has no samples or if the
            // flags would drop it anyway. Only a track that belongs in the output causes a
            // failure.
            if (info) {
                tracks.sound.push_back({*info});
            } else if (!isEmpty && KeepSoundTrack(*track, arguments.flags)) {
                return info.Error();
            }
        }

        // Telemetry that is missing or unusable is no error; the output is then made without it.
        if (arguments.carry.contains(RemuxCarry::Telemetry)) {
            if (const auto info = GatherTelemetryTrackInfo(readerMeta))
                tracks.telemetry = {{*info}};
        }
        return tracks.video.empty() && tracks.sound.empty() ? MovieResult::ModelError
                                                            : MovieResult::Success;
    }

    // Turns the arguments into a range within the source and has every track cut to it. For a
    // source of 60 s, a `start` of 50 and a `duration` of 30 give the range from 50 to 60.
    MovieResult Trim() {
        const double start = arguments.start;
        const double sourceDuration = !tracks.video.empty()
                                          ? tracks.video.front().info.MediaDuration()
                                          : tracks.sound.front().info.MediaDuration();
        // The marker for running to the end is replaced by the real remainder, which is also the
        // figure that the table prints.
        const double duration = arguments.RunToEnd() ? sourceDuration - start : arguments.duration;
        request = {
            .start = start,
            .end = std::min(sourceDuration, start + duration),
            .metadataStart = arguments.metadataStart != 0 ? arguments.metadataStart : start,
            .alignWithTelemetry = start != 0 || !arguments.RunToEnd(),
            .showFromFirstFrame = IsCutAtSyncSamples(readerMeta.movie),
        };
        // This also catches a start beyond the end of the source: 70 in a source of 60 s gives an
        // end of 60.
        if (request.start >= request.end) return MovieResult::BadArgument;

        const Answer<double, MovieResult> shownUntil = TrimTracks(request, tracks);
        if (!shownUntil) return shownUntil.Error();
        PrintTrimTable(sourceDuration, request, duration, tracks);

        // When running to the end, the duration stays 0, which tells the writer to show all.
        // Otherwise it ends with the range or where the tracks stop being shown, whichever is
        // earlier: a start of 50, an end of 60 and a track shown until 59.5 give 9.5 s.
        if (!arguments.RunToEnd()) {
            contents.duration = std::min(request.end, *shownUntil) - start + kRoundingSlack;
        }
        return MovieResult::Success;
    }

    /// The media time from which the telemetry is shown. With a `start` of 0 it tells where in the
    /// recording a video that was cut elsewhere belongs.
    double TelemetryStart() const {
        if (!tracks.telemetry) return 0;
        return tracks.telemetry->trim.startTime + tracks.telemetry->trim.outputEditOffset;
    }

    // Whatever is missing here only leaves the timecode out of the output; it does not fail the
    // remux.
    std::optional<OutputTimecode> CarryTimecode() {
        const Answer<TimecodeSettings, MovieResult> first = ReadStartTimecode(readerMeta);
        if (!first || tracks.video.empty()) return std::nullopt;
        // Neither dereference is checked, because `ReadStartTimecode` has just succeeded, and it
        // needs the same track and the same timecode description.
        const TrackAtom& track = readerMeta.movie.Tracks[*readerMeta.movie.FindTimecodeTrack()];
        const TimecodeInfo info = *track.Media.MediaInformation->GetTimecodeInfo();
        if (info.frameDuration == 0) return std::nullopt;

        double skipped = arguments.start;
        if (skipped == 0 && tracks.telemetry) skipped = tracks.telemetry->trim.startTime;
        // Whole frames of the source's timecode track are counted. With a time scale of 30000 and
        // frames of 1001 ticks, 10 s are 300000 ticks, which hold 299 full frames. The slack
        // matters because a lost tick can cost a frame: at 25 ticks a second and one tick a frame,
        // 1.9999999999 s would give 49 instead of 50.
        const uint64_t frameOffset =
            ToTicks(skipped + kRoundingSlack, info.timeScale, Rounding::Down) / info.frameDuration;

        const QuickTimeVideoTrackInfo& video = tracks.video.front().info;
        const std::optional<TimecodeSettings> advanced = AdvanceTimecode(
            video.sampleDuration, video.timeScale, static_cast<uint32_t>(frameOffset), *first);
        if (!advanced) return std::nullopt;
        return OutputTimecode{
            {info.timeScale, info.frameDuration, info.framesPerSecond, video.settings.width,
             kTimecodeHeight, video.settings.height - kTimecodeHeight},
            *advanced};
    }

    // Needs the request and the trims, so it runs after `Trim`. Without video there is no cut at a
    // sync sample to follow, and the tags are cut to the range as requested.
    void CarryUserData() {
        contents.userData = readerMeta.movie.UserData;
        if (!contents.userData) return;
        if (tracks.video.empty())
            return CutKeymarkTags(*contents.userData, request.start, request.end);

        const auto& [video, trim] = tracks.video.front();
        // Moves the media times of the video to the times of the tags. With a `start`, the
        // output's edit offset is added and the source's own is taken off: a cut at 10 s with
        // offsets of 0.5 and 0.2 keeps tags from 10.3 s. With a `start` of 0, the place in the
        // recording comes from the telemetry.
        const double shift =
            arguments.start != 0 ? trim.outputEditOffset - video.EditOffset() : TelemetryStart();
        CutKeymarkTags(*contents.userData, trim.startTime + shift, trim.endTime + shift);
    }

    const Arguments& arguments;
    QuickTimeFileReader readerAV;
    QuickTimeFileReader readerMeta;
    // Lets the steps fill the contents directly. `contents` is declared earlier and is therefore
    // built before this reference binds to it.
    SourceTracks& tracks = contents.tracks;
    TrimRequest request;
};

// Asks the open handle instead of comparing the text of paths. An input that is null matches
// nothing.
bool IsFile(const FileIO* file, const std::string& path) {
    return file && file->Handle().IsSameFile(path);
}

bool IsSameFile(const FileIO* input, const FileIO& output) {
    return input && input->Handle().IsSameFile(output.Handle());
}

/// Writes to `output` from its position, and closes it.
MovieResult Remux(FileIO* avInput, FileIO* metadataInput, FileIO& output,
                  const std::string& outputPath, const Arguments& arguments,
                  const RemuxProgressCallback& progress) {
    ProgressReporter reporter(progress, outputPath);
    // Must stay alive until `WriteRemuxedMovie` returns, as the contents refer to its readers and
    // tracks.
    Preparation preparation(arguments);
    MovieResult result = preparation.Run(avInput, metadataInput);
    if (!Failed(result)) {
        result = WriteRemuxedMovie(preparation.contents, output,
                                   std::bind_front(&ProgressReporter::Update, &reporter));
    }
    // The output is closed even if the preparation failed. A failed close turns a success into a
    // write error, but it does not replace an earlier error, which is nearer to the cause.
    if (Failed(output.Close()) && !Failed(result)) result = AsWriteError(OutputResult::ShortWrite);
    // Comes after the close, so that whoever gets the last report finds the output closed.
    reporter.Finish();
    return result;
}

}  // namespace

MovieResult RemuxMovieFiles(FileIO* avInput, FileIO* metadataInput, const std::string& outputPath,
                            const std::set<RemuxCarry>& carry, double start, double duration,
                            const RemuxProgressCallback& progress, double metadataStart,
                            RemuxFlags flags) {
    const Arguments arguments = {carry, start, duration, metadataStart, flags};
    if (!avInput && !metadataInput) return MovieResult::InputUnavailable;
    if (outputPath.empty()) return MovieResult::OutputUnavailable;
    if (!arguments.AreValid() || flags == RemuxFlags()) return MovieResult::BadArgument;

    FileIO output;
    // The order matters: opening with `CreateAlways` empties a file that exists, so an output that
    // is one of the inputs has to be found out first.
    if (IsFile(avInput, outputPath) || IsFile(metadataInput, outputPath) ||
        Failed(output.OpenWrite(outputPath, WriteMode::CreateAlways))) {
        return MovieResult::OutputUnavailable;
    }
    return Remux(avInput, metadataInput, output, outputPath, arguments, progress);
}

MovieResult RemuxMovieFiles(FileIO* avInput, FileIO* metadataInput, FileIO& output,
                            const std::set<RemuxCarry>& carry, double start, double duration,
                            const RemuxProgressCallback& progress, double metadataStart,
                            RemuxFlags flags) {
    const Arguments arguments = {carry, start, duration, metadataStart, flags};
    if (!avInput && !metadataInput) return MovieResult::InputUnavailable;
    if (!arguments.AreValid() || flags == RemuxFlags()) return MovieResult::BadArgument;

    // The output is checked before it is emptied, as the path form checks before it creates.
    if (!output.IsWritable() || IsSameFile(avInput, output) || IsSameFile(metadataInput, output) ||
        output.Handle().Truncate(0) || Failed(output.Seek(0, SeekOrigin::Start))) {
        return MovieResult::OutputUnavailable;
    }
    return Remux(avInput, metadataInput, output, {}, arguments, progress);
}

// Uses the same `OpenInput` as the remux, so a movie with unsupported storage is refused here as
// well.
bool CanReadMetadataInput(const std::string& path) {
    FileIO file;
    QuickTimeFileReader reader;
    return !Failed(file.OpenRead(path)) && !Failed(OpenInput(reader, &file));
}

MovieResult RemuxMovie(const std::string& avInputPath, const std::string& metadataInputPath,
                       const std::string& outputPath, const std::set<RemuxCarry>& carry,
                       double start, double duration, const RemuxProgressCallback& progress,
                       double metadataStart, RemuxFlags flags) {
    if (avInputPath.empty() && metadataInputPath.empty()) return MovieResult::InputUnavailable;
    if (outputPath.empty()) return MovieResult::OutputUnavailable;
    // Flags of 0 are not noticed here but in `RemuxMovieFiles`, after the inputs have been opened.
    // An input that cannot be opened is therefore reported before them.
    if (!Arguments{carry, start, duration, metadataStart, flags}.AreValid()) {
        return MovieResult::BadArgument;
    }

    FileIO avInput;
    FileIO metadataInput;
    if (Failed(avInput.OpenRead(avInputPath)) ||
        Failed(metadataInput.OpenRead(metadataInputPath))) {
        return MovieResult::InputUnavailable;
    }
    return RemuxMovieFiles(&avInput, &metadataInput, outputPath, carry, start, duration, progress,
                           metadataStart, flags);
}

}  // namespace ZARN::Movie
