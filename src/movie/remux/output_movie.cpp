/*
 * Writes a trimmed movie with its header first and the sample bytes copied behind it from their
 * sources. The sample counts are checked, the order of the samples is planned, and the movie is
 * built twice, because the offsets in the header depend on the header's own size. Offsets and
 * bytes both follow the one plan, so recording and copying must walk it in the same order. The
 * first error ends the work and is returned.
 */
#include "movie/remux/output_movie.h"

#include <algorithm>

#include "movie/remux/chunk_plan.h"

namespace ZARN::Movie {
namespace {

using Plan = std::vector<RemuxChunkPlan>;

/// Left free behind `moov`, for tools that add to it in place.
constexpr uint64_t kSpareHeaderBytes = 32768;
/// Samples pass through a buffer of this size, which stays in the processor's cache.
constexpr uint64_t kCopyBlockSize = 256 * 1024;

// Kinds other than video and sound go to the telemetry source. The source is dereferenced
// unchecked, so it must be there for each kind of track that the contents list.
SyncFileReader& SourceOf(const RemuxContents& contents, FourCC mediaKind) {
    if (mediaKind == kVideoMedia) return *contents.videoSource;
    return mediaKind == kSoundMedia ? *contents.soundSource : *contents.telemetrySource;
}

/// Calls `visit(mediaKind, n, info, trim)` for each track with samples to copy, until one fails.
template <typename Visit>
MovieResult ForEachTrack(const SourceTracks& tracks, Visit visit) {
    // Shared by the three lists, so a failure among the video tracks also keeps the later kinds
    // from being visited.
    MovieResult result = MovieResult::Success;
    const auto visitAll = [&](FourCC mediaKind, const auto& list) {
        for (uint32_t n = 0; n < list.size() && !Failed(result); ++n) {
            result = visit(mediaKind, n, list[n].info, list[n].trim);
        }
    };
    visitAll(kVideoMedia, tracks.video);
    visitAll(kSoundMedia, tracks.sound);
    // The one optional track is passed as a list of one, so its `n` is 0.
    if (tracks.telemetry) visitAll(kMetadataMedia, std::span(&*tracks.telemetry, 1));
    return result;
}

/// Tables can claim billions of samples in a few bytes. They are not planned unless they could be
/// in their file.
MovieResult CheckSampleCounts(const RemuxContents& contents) {
    return ForEachTrack(contents.tracks, [&](FourCC mediaKind, uint32_t,
                                             const QuickTimeTrackInfo& info,
                                             const TrackTrim& trim) {
        const SampleTableAtom& table = info.Table();
        // This comes before the sizes are added up, so that the sum covers only samples the table
        // has.
        if (trim.samples.end > table.SampleCount()) return AsModelError(AtomResult::NotFound);
        const uint64_t bytes = table.SampleSizes.BytesIn(trim.samples.start, trim.samples.Count());
        // Only the total is compared with the file's length, not where the samples lie. A table
        // that claims a billion samples of one byte fails here if its file has a megabyte.
        return SourceOf(contents, mediaKind).Holds(0, bytes)
                   ? MovieResult::Success
                   : AsModelError(ReaderResult::ShortRead);
    });
}

/// Builds the output's movie in a writer: once to measure the header, and once to write it.
class MovieBuilder {
public:
    // `movie` is the writer's own, so what is built stays there after the builder is gone. Tracks
    // are added to it, so each build needs a new writer.
    MovieBuilder(const RemuxContents& contents, CGIBinWriter& writer)
        : contents(contents), tracks(contents.tracks), writer(writer), movie(writer.movie) {}

    /// Lays the samples out from `firstOffset` on, and returns the number of their bytes.
    Answer<uint64_t, MovieResult> Build(const Plan& plan, uint64_t firstOffset) {
        // The order matters: samples can only be recorded in tracks that exist, and `Finish`
        // replaces durations which the recording has entered.
        offset = firstOffset;
        MovieResult result = AddTracks();
        if (!Failed(result)) result = RecordSamples(plan);
        if (!Failed(result)) result = Finish();
        if (Failed(result)) return result;
        return offset - firstOffset;
    }

private:
    MovieResult AddTracks() {
        writer.isOpen = true;
        for (const auto& [info, trim] : tracks.video) {
            if (const MovieResult result = AddVideoTrack(info, trim); Failed(result)) return result;
        }
        for (const auto& track : tracks.sound) {
            if (const MovieResult result = AddSoundTrack(track.info); Failed(result)) return result;
        }
        if (contents.timecode) {
            const MovieResult result = writer.AddTimecodeTrack(contents.timecode->track);
            if (Failed(result)) return result;
        }
        if (!tracks.telemetry) return MovieResult::Success;
        const QuickTimeTrackInfo& telemetry = tracks.telemetry->info;
        return writer.AddMetadataTrack(telemetry.timeScale, telemetry.sampleDuration);
    }

    MovieResult AddVideoTrack(const QuickTimeVideoTrackInfo& info, const TrackTrim& trim) {
        if (const auto n = movie.AddVideoTrack(info.settings); !n) return AsModelError(n.Error());
        writer.hasVideo = true;
        writer.videoTimeScale = info.timeScale;
        // Fewer than two runs in the trimmed time table mean that one duration holds for the whole
        // track; otherwise 0 is set.
        writer.fixedVideoSampleDuration = trim.timeToSample.size() < 2 ? info.sampleDuration : 0;

        // The track just added is the last one, so it is looked up before another is added.
        TrackAtom& track = movie.Tracks.back();
        track.TrackHeader.Matrix = info.track->TrackHeader.Matrix;
        if (info.track->UUID && !info.track->UUID->Data.empty()) track.UUID = info.track->UUID;

        SampleTableAtom& table = *track.SampleTable();
        // An empty list leaves the table out altogether. For sync samples the difference counts:
        // no table means that each sample is one, while an empty table would mean that none is.
        if (!trim.syncSamples.empty()) table.SyncSamples.emplace().Assign(trim.syncSamples);
        if (!trim.compositionOffsets.empty()) {
            table.CompositionOffsets.emplace().Assign(trim.compositionOffsets);
        }
        if (!trim.sampleDependencies.empty()) {
            // Where the source's table ends early, 0 says that nothing is known.
            Bytes& dependencies = table.SampleDependencies.emplace().Dependencies;
            dependencies = trim.sampleDependencies;
            dependencies.resize(trim.samples.Count());
        }
        return TakeOverFormat(info, track);
    }

    MovieResult AddSoundTrack(const QuickTimeAudioTrackInfo& info) {
        if (const auto n = movie.AddSoundTrack(info.settings); !n) return AsModelError(n.Error());
        writer.hasSound = true;
        return TakeOverFormat(info, movie.Tracks.back());
    }

    // Replaces the time scale and the descriptions that the track was added with. With the
    // source's time scale, the source's durations and offsets can be used without conversion.
    static MovieResult TakeOverFormat(const QuickTimeTrackInfo& info, TrackAtom& track) {
        track.Media.MediaHeader.TimeScale = info.timeScale;
        return AsModelError(track.SetSampleDescriptions(info.Table().SampleDescriptions));
    }

    MovieResult RecordSamples(const Plan& plan) {
        // The timecode sample is not in the plan. It comes before the planned samples, and
        // `WriteHeader` writes it in that place.
        if (contents.timecode) {
            const MovieResult result =
                writer.RecordTimecodeSample(offset, contents.timecode->start);
            if (Failed(result)) return result;
            offset += kTimecodeSampleSize;
        }
        for (const RemuxChunkPlan& chunk : plan) {
            for (const PlannedSamples& part : chunk) {
                // PCM frames share one size and go into the table in one step; other samples are
                // recorded one by one with their own sizes.
                const bool isPcm = part.source->Table().PcmFrameSize() != 0;
                const MovieResult result = isPcm ? RecordFrames(part) : RecordEachSample(part);
                if (Failed(result)) return result;
            }
        }
        return MovieResult::Success;
    }

    MovieResult RecordFrames(const PlannedSamples& part) {
        const SampleTableAtom& source = part.source->Table();
        // `n` finds the right track because `AddTracks` adds the tracks of a kind in the order in
        // which the plan numbers them.
        SampleTableAtom& table = *movie.FindTrack(part.mediaKind, part.n)->SampleTable();
        // The table takes the sample size as the source states it, while the offset moves on by
        // the PCM frame size.
        const AtomResult result =
            table.AppendFrames(offset, part.samples.Count(), source.SampleSizes.SampleSize());
        // Widened before multiplying: 2^30 frames of 4 bytes would come to 0 in 32 bits.
        offset += uint64_t{part.samples.Count()} * source.PcmFrameSize();
        return AsModelError(result);
    }

    MovieResult RecordEachSample(const PlannedSamples& part) {
        for (uint32_t sample = part.samples.start; sample < part.samples.end; ++sample) {
            const uint32_t size = part.source->Table().SampleSizes.SizeOf(sample);
            const MovieResult result =
                Record(part, size, SampleDuration(part.source->Durations(), sample));
            if (Failed(result)) return result;
            // `offset` is where the next sample goes, so it moves on only after this one has been
            // recorded.
            offset += size;
        }
        return MovieResult::Success;
    }

    MovieResult Record(const PlannedSamples& part, uint32_t size, uint32_t duration) {
        // The writer's calls differ in the order of their arguments: the track number comes last
        // for video and first for sound. Metadata takes none, as there is one such track at most.
        switch (part.mediaKind) {
            case kVideoMedia: return writer.RecordVideoSample(offset, size, duration, part.n);
            case kSoundMedia: return writer.RecordSoundSampleList(part.n, offset, size, duration);
            default: return writer.RecordMetadataSample(offset, size, duration);
        }
    }

    // Runs after the last sample is recorded, since durations entered later would be added to the
    // assigned ones.
    MovieResult Finish() {
        // The source's own durations replace those that the samples were recorded with.
        ForEachTrack(tracks, [&](FourCC mediaKind, uint32_t n, const auto&, const TrackTrim& trim) {
            movie.FindTrack(mediaKind, n)->SampleTable()->TimeToSample->Assign(trim.timeToSample);
            return MovieResult::Success;
        });

        Stamp(movie.MovieHeader);
        for (TrackAtom& track : movie.Tracks) {
            Stamp(track.TrackHeader);
            Stamp(track.Media.MediaHeader);
        }
        movie.UserData = contents.userData;
        writer.fileType = contents.fileType;

        // The first track of a kind speaks for that kind, and a kind without tracks counts as 0.
        const auto firstOffset = [](const auto& list) {
            return list.empty() ? 0 : list.front().trim.outputEditOffset;
        };
        return writer.ApplyTrim(firstOffset(tracks.video), firstOffset(tracks.sound),
                                tracks.telemetry ? tracks.telemetry->trim.outputEditOffset : 0,
                                contents.duration);
    }

    // The movie, track and media headers share this base, so one function gives them the same time
    // for creation and change.
    void Stamp(QuickTimeAtomStandardToModificationTime& header) const {
        header.CreationTime = header.ModificationTime = contents.creationTime;
    }

    const RemuxContents& contents;
    const SourceTracks& tracks;
    CGIBinWriter& writer;
    MovieAtom& movie;
    uint64_t offset = 0;
};

/// The size of the header, which the offsets in it depend on. They only change its size when they
/// pass 32 bits, so it is measured on a movie whose samples begin at 0.
Answer<uint64_t, MovieResult> MeasureHeader(const RemuxContents& contents, const Plan& plan) {
    // This writer has no output and is dropped at the end; only the sizes are wanted from it.
    CGIBinWriter writer;
    const Answer<uint64_t, MovieResult> payloadSize = MovieBuilder(contents, writer).Build(plan, 0);
    if (!payloadSize) return payloadSize;
    const Answer<uint64_t, MovieResult> measured = writer.GetHeaderSize();
    if (!measured) return measured;

    uint64_t growth = 0;
    for (const TrackAtom& track : writer.movie.Tracks) {
        const ChunkOffsetAtom& offsets = track.SampleTable()->ChunkOffsets;
        if (offsets.Type == ChunkOffsetAtom::kLongType) continue;
        // Each 32-bit offset would need four more bytes: 1000 entries add 4000. Tables that are
        // long already were measured at their full size.
        growth += (sizeof(uint64_t) - sizeof(uint32_t)) * offsets.NumberOfEntries();
    }
    const uint64_t size = *measured + contents.fileType.GetSize() + kSpareHeaderBytes;
    // If the end of the file lies past 32 bits, the growth is added for each short table, even
    // where its own offsets would still fit. The header may thus be reckoned too large, but the
    // samples do not start too early.
    return size + *payloadSize > kMax32 ? size + growth : size;
}

/// Where the samples lie in their source, with neighbours joined.
Answer<std::vector<FileRange>> LocateSamples(const PlannedSamples& part) {
    std::vector<FileRange> ranges;
    for (uint32_t sample = part.samples.start; sample < part.samples.end;) {
        // A run may hold fewer samples than asked for, so the loop goes on behind it. It relies on
        // a run having at least one sample.
        const Answer<SampleRun> run =
            part.source->Table().LocateRun(sample, part.samples.end - sample);
        if (!run) return run.Error();
        // Runs of 50 bytes at 100 and 30 bytes at 150 join into 80 bytes at 100; one at 400 starts
        // a new range. Fewer ranges mean fewer and larger reads.
        if (ranges.empty() || ranges.back().offset + ranges.back().size != run->fileOffset) {
            ranges.push_back({run->fileOffset});
        }
        ranges.back().size += run->bytes;
        sample += run->count;
    }
    return ranges;
}

MovieResult CopySamples(const PlannedSamples& part, FileReader& source, ByteCursor& buffer,
                        FileWriter& output) {
    const Answer<std::vector<FileRange>> ranges = LocateSamples(part);
    if (!ranges) return AsModelError(ranges.Error());
    // The ranges are announced before the first is read, so that later ones can be on their way
    // while earlier ones are copied.
    for (const FileRange& range : *ranges) source.Prefetch(range.offset, range.size);

    for (const FileRange& range : *ranges) {
        // A range of 600 KiB is copied in blocks of 256, 256 and 88 KiB. The step is the buffer's
        // length, which must therefore match the block just read.
        for (uint64_t done = 0; done < range.size; done += buffer.Length()) {
            const uint64_t size = std::min(range.size - done, kCopyBlockSize);
            const ReaderResult read = source.ReadAndWait(buffer, range.offset + done, size);
            if (Failed(read)) return AsModelError(read);
            OutputResult written = output.Write(buffer, size);
            // The block is flushed before the next read fills the same buffer again.
            if (!Failed(written)) written = output.Flush(buffer);
            if (Failed(written)) return AsWriteError(written);
        }
    }
    return MovieResult::Success;
}

MovieResult WriteHeader(const RemuxContents& contents, const Plan& plan, CGIBinWriter& writer) {
    const Answer<uint64_t, MovieResult> headerSize = MeasureHeader(contents, plan);
    if (!headerSize) return headerSize.Error();
    // The same contents and plan as in the measuring, with only the first offset changed;
    // otherwise the measured size would not fit.
    const auto payloadSize = MovieBuilder(contents, writer).Build(plan, *headerSize);
    if (!payloadSize) return payloadSize.Error();

    const MovieResult result = writer.WriteHeader(*payloadSize, *headerSize);
    if (Failed(result) || !contents.timecode) return result;
    // This sample takes the first bytes behind the header, so it must be written before the others
    // are copied.
    return writer.WriteTimecodeSample(contents.timecode->start);
}

}  // namespace

MovieResult WriteRemuxedMovie(const RemuxContents& contents, FileIO& output,
                              const std::function<void(uint64_t, uint64_t)>& progress) {
    // Planning and recording loop over the samples, so counts that cannot be true are turned away
    // first, before output is written.
    if (const MovieResult result = CheckSampleCounts(contents); Failed(result)) return result;
    const Plan plan = PlanChunks(contents.tracks);
    // This writer is kept until the end: its output, already placed behind the header, also takes
    // the copied samples.
    CGIBinWriter writer(nullptr, &output);
    if (const MovieResult result = WriteHeader(contents, plan, writer); Failed(result))
        return result;

    // Progress is counted in samples, not bytes, and each PCM frame counts as one. It is reported
    // once before the copying and then after each chunk, and the last report has both numbers
    // equal.
    uint64_t total = 0;
    for (const RemuxChunkPlan& chunk : plan) {
        for (const PlannedSamples& part : chunk) total += part.samples.Count();
    }
    progress(0, total);

    ByteCursor buffer;
    uint64_t copied = 0;
    for (const RemuxChunkPlan& chunk : plan) {
        // The same walk as in `RecordSamples`. The offsets are already written, so a part copied
        // out of turn would leave the tables pointing at other samples' bytes.
        for (const PlannedSamples& part : chunk) {
            const MovieResult result =
                CopySamples(part, SourceOf(contents, part.mediaKind), buffer, writer.output);
            if (Failed(result)) return result;
            copied += part.samples.Count();
        }
        progress(copied, total);
    }
    // Reached only after the last sample is copied; the early returns above leave without closing
    // the writer here.
    return writer.Close();
}

}  // namespace ZARN::Movie
