/*
 * Writes a movie strictly forwards, in one of two orders. The base writer puts out a sample and
 * then enters it in the movie's tables at the position where it landed. CGIBinWriter turns this
 * round: samples are recorded at their future offsets, ApplyTrim fixes the layout, WriteHeader
 * emits everything before the payload, and the sample bytes follow. Both are built from the same
 * steps, which check the state, enter a sample or emit its bytes, and both keep their progress in
 * flags that decide which calls are still allowed.
 */
#include "movie/file/streaming_writer.h"

namespace ZARN::Movie {
namespace {

constexpr MovieResult kWrongState = MovieResult::WriteError;

// An atom header of 8 bytes, then the major brand, the version and one compatible brand of 4 bytes
// each.
constexpr uint64_t kSmallestFtyp = 20;
// A `free` atom with a single byte of payload, 9 bytes in all.
constexpr uint64_t kSmallestFree = kShortHeaderLength + 1;

uint32_t FixedOr(uint32_t fixedDuration, uint32_t duration) {
    return fixedDuration != 0 ? fixedDuration : duration;
}

}  // namespace

// ---- Tracks ----

MovieResult QuickTimeFilePropertyWriter::AddMetadataTrack(uint32_t timeScale,
                                                          uint32_t fixedSampleDuration) {
    if (!isOpen || metadataTrackAdded) return kWrongState;
    const AtomResult result = movie.AddMetadataTrack(TelemetryHandlerName);
    if (Failed(result)) return AsWriteError(result);

    // The settings and the flag change only once the movie has accepted the track, so a failed
    // call leaves them as they were.
    metadataTimeScale = timeScale;
    fixedMetadataSampleDuration = fixedSampleDuration;
    metadataTrackAdded = true;
    return MovieResult::Success;
}

MovieResult QuickTimeFilePropertyWriter::AddTimecodeTrack(const TimecodeTrackSettings& settings) {
    if (!isOpen || !hasVideo || timecodeTrackAdded) return kWrongState;
    const AtomResult result = movie.AddTimecodeTrack(settings);
    timecodeTrackAdded = !Failed(result);
    return AsWriteError(result);
}

MovieResult QuickTimeFilePropertyWriter::SetUserData(const UserDataAtom& source) {
    if (!isOpen) return kWrongState;
    movie.UserData = source;
    return MovieResult::Success;
}

// ---- The steps that both writers are made of ----

bool QuickTimeFilePropertyWriter::TakesVideo(uint32_t duration) const {
    // The duration tested is the one that will be recorded. A sample given with duration 0 is
    // accepted when the fixed one is, say, 1001, and refused when there is none.
    return isOpen && hasVideo && FixedOr(fixedVideoSampleDuration, duration) != 0;
}

bool QuickTimeFilePropertyWriter::TakesMetadata(uint32_t duration) const {
    return isOpen && metadataTrackAdded && FixedOr(fixedMetadataSampleDuration, duration) != 0;
}

MovieResult QuickTimeFilePropertyWriter::EnterVideoSample(uint64_t offset, uint32_t size,
                                                          uint32_t duration, uint32_t n) {
    return AsModelError(
        movie.AddVideoSample(n, offset, {&size, 1}, FixedOr(fixedVideoSampleDuration, duration)));
}

MovieResult QuickTimeFilePropertyWriter::EnterMetadataSample(uint64_t offset, uint32_t size,
                                                             uint32_t duration) {
    // Looked up by name for each sample, because the owner can add tracks to the public `movie`. A
    // second track of the same name makes this fail from then on.
    const std::optional<uint32_t> n = FindTelemetryTrack();
    if (!n) return MovieResult::BadLayout;
    return AsModelError(
        movie.AddMetadataSample(*n, offset, size, FixedOr(fixedMetadataSampleDuration, duration)));
}

MovieResult QuickTimeFilePropertyWriter::EnterTimecodeSample(uint64_t offset,
                                                             const TimecodeSettings& settings) {
    AtomResult result = movie.AddTimecodeSample(offset, kTimecodeSampleSize);
    if (!Failed(result)) result = movie.SetTimecodeReelName(settings.reelName);
    if (Failed(result)) return AsModelError(result);
    // The flag is written in both cases, so the track does not keep an earlier setting that
    // disagrees with this sample.
    return AsModelError(settings.DropsFrames() ? movie.SetTimecodeDropFrame()
                                               : movie.ClearTimecodeDropFrame());
}

MovieResult QuickTimeFilePropertyWriter::Emit(const ByteCursor& data) {
    return AsWriteError(output.Write(data, data.Remaining()));
}

// The sample is a frame count, and the rate needed to compute it is read back from the timecode
// track in `movie`. That track must therefore exist first; if it does not, this fails before a
// byte is put out.
MovieResult QuickTimeFilePropertyWriter::EmitTimecode(const TimecodeSettings& settings) {
    const Answer<uint32_t> index = movie.FindTimecodeTrack();
    if (!index) return AsWriteError(index.Error());
    const MediaInformationAtom* information = movie.Tracks[*index].Media.MediaInformation.Get();
    if (!information) return AsWriteError(AtomResult::NotApplicable);
    const Answer<TimecodeInfo> info = information->GetTimecodeInfo();
    if (!info) return AsWriteError(info.Error());

    ByteCursor sample;
    if (const CursorResult result = sample.PrepareWrite(kTimecodeSampleSize); Failed(result)) {
        return AsWriteError(result);
    }
    if (!sample.Write(settings.CountFrames(info->framesPerSecond))) {
        return AsWriteError(AtomResult::NoRoom);
    }
    // Writing the count has moved the cursor on, so the full length is passed here and not what
    // remains.
    return AsWriteError(output.Write(sample, sample.Length()));
}

MovieResult QuickTimeFilePropertyWriter::FlushAfter(MovieResult result, const ByteCursor& data) {
    return Failed(result) ? result : AsWriteError(output.Flush(data));
}

// ---- Writing and recording at once ----

template <typename Record>
MovieResult QuickTimeFilePropertyWriter::WriteAndRecord(bool allowed, const ByteCursor& data,
                                                        Record record) {
    // Both refusals come before any output. The tables take 32-bit sizes, and without the second
    // test a sample of 4294967296 bytes would be recorded with size 0.
    if (!allowed) return kWrongState;
    if (data.Remaining() > kMax32) return MovieResult::BadArgument;
    // Must be read before the bytes go out, since afterwards it is the end of the sample. If
    // recording then fails, the bytes are already in the output but the caller gets the error.
    const uint64_t offset = output.GetPosition();
    const MovieResult result = Emit(data);
    return Failed(result) ? result : record(offset, static_cast<uint32_t>(data.Remaining()));
}

MovieResult QuickTimeFilePropertyWriter::WriteAndRecordVideoSample(const ByteCursor& data,
                                                                   uint32_t duration) {
    return WriteAndRecord(TakesVideo(duration), data, [&](uint64_t offset, uint32_t size) {
        return EnterVideoSample(offset, size, duration, 0);
    });
}

MovieResult QuickTimeFilePropertyWriter::WriteAndRecordSoundSamples(const ByteCursor& data,
                                                                    uint32_t n,
                                                                    uint32_t frameCount) {
    // The byte size is left unnamed because PCM is recorded by its number of frames; the packet
    // version below passes the size instead.
    return WriteAndRecord(TakesSound(), data, [&](uint64_t offset, uint32_t) {
        return AsModelError(movie.AddSoundFrames(n, offset, frameCount));
    });
}

MovieResult QuickTimeFilePropertyWriter::WriteAndRecordSoundSampleList(const ByteCursor& data,
                                                                       uint32_t n,
                                                                       uint32_t duration) {
    return WriteAndRecord(TakesSound(), data, [&](uint64_t offset, uint32_t size) {
        return AsModelError(movie.AddSoundSamples(n, offset, {&size, 1}, duration));
    });
}

MovieResult QuickTimeFilePropertyWriter::WriteAndRecordMetadataSample(const ByteCursor& data,
                                                                      uint32_t duration) {
    return WriteAndRecord(TakesMetadata(duration), data, [&](uint64_t offset, uint32_t size) {
        return EnterMetadataSample(offset, size, duration);
    });
}

MovieResult QuickTimeFilePropertyWriter::WriteVideoSample(const ByteCursor& data,
                                                          uint32_t duration) {
    // The flush comes after the recording, so a sample that could not be recorded returns its
    // error unflushed.
    return FlushAfter(WriteAndRecordVideoSample(data, duration), data);
}

MovieResult QuickTimeFilePropertyWriter::WriteSoundSamples(const ByteCursor& data, uint32_t n,
                                                           uint32_t frameCount) {
    return FlushAfter(WriteAndRecordSoundSamples(data, n, frameCount), data);
}

MovieResult QuickTimeFilePropertyWriter::WriteSoundSampleList(const ByteCursor& data, uint32_t n,
                                                              uint32_t duration) {
    return FlushAfter(WriteAndRecordSoundSampleList(data, n, duration), data);
}

MovieResult QuickTimeFilePropertyWriter::WriteMetadataSample(const ByteCursor& data,
                                                             uint32_t duration) {
    return FlushAfter(WriteAndRecordMetadataSample(data, duration), data);
}

MovieResult QuickTimeFilePropertyWriter::WriteTimecodeSample(const TimecodeSettings& settings) {
    // The track is not checked here: without one, EmitTimecode fails before it writes. One
    // successful call uses up the only timecode sample.
    if (!isOpen || timecodeSampleWritten) return kWrongState;
    const uint64_t offset = output.GetPosition();
    MovieResult result = EmitTimecode(settings);
    if (!Failed(result)) result = EnterTimecodeSample(offset, settings);
    timecodeSampleWritten = !Failed(result);
    return result;
}

// ---- Recording first ----

CGIBinWriter::CGIBinWriter(BufferAllocator* headerAllocator, FileIO* sink)
    : headerAllocator(headerAllocator) {
    output.SetSink(sink);
}

// The result of closing is lost here. An owner who needs to know whether the payload was complete
// must call Close first.
CGIBinWriter::~CGIBinWriter() {
    Close();
}

MovieResult CGIBinWriter::RecordVideoSample(uint64_t fileOffset, uint32_t size, uint32_t duration,
                                            uint32_t n) {
    // The offset is taken as given and not compared later with where the sample lands. As the
    // header fills exactly the size asked of WriteHeader, a header of 4096 bytes puts the first
    // sample of the payload at offset 4096.
    return TakesVideo(duration) ? EnterVideoSample(fileOffset, size, duration, n) : kWrongState;
}

MovieResult CGIBinWriter::RecordSoundSamples(uint32_t n, uint64_t chunkOffset, uint32_t duration,
                                             std::span<const uint32_t> sizes) {
    if (!TakesSound()) return kWrongState;
    return AsModelError(movie.AddSoundSamples(n, chunkOffset, sizes, duration));
}

MovieResult CGIBinWriter::RecordSoundSampleList(uint32_t n, uint64_t fileOffset, uint32_t size,
                                                uint32_t duration) {
    return RecordSoundSamples(n, fileOffset, duration, {&size, 1});
}

MovieResult CGIBinWriter::RecordTimecodeSample(uint64_t fileOffset,
                                               const TimecodeSettings& settings) {
    // Recording and writing the timecode sample are separate calls here, so each has its own flag
    // and each can succeed once.
    if (!isOpen || !timecodeTrackAdded || timecodeSampleRecorded) return kWrongState;
    const MovieResult result = EnterTimecodeSample(fileOffset, settings);
    timecodeSampleRecorded = !Failed(result);
    return result;
}

MovieResult CGIBinWriter::RecordMetadataSample(uint64_t fileOffset, uint32_t size,
                                               uint32_t duration) {
    return TakesMetadata(duration) ? EnterMetadataSample(fileOffset, size, duration) : kWrongState;
}

// ---- The header ----

MovieResult CGIBinWriter::ApplyTrim(double start, double duration) {
    return ApplyTrim(start, start, start, duration);
}

MovieResult CGIBinWriter::ApplyTrim(double videoStart, double soundStart, double metadataStart,
                                    double duration) {
    // The flag is set only at the end and only on success, so a second call after a successful one
    // is refused.
    if (layoutDone) return MovieResult::BadLayout;

    // Each step runs only if its kind of track is present and no earlier step failed, so `result`
    // ends as the first failure or as success.
    AtomResult result = AtomResult::Success;
    if (hasVideo) result = movie.SetVideoEditLists(videoTimeScale, videoStart, duration);
    if (hasSound && !Failed(result)) result = movie.SetSoundTimeRange(soundStart, duration);
    // The timecode track gets the video's time scale and no start or duration. It can only have
    // been added to a movie with video, so the video's edit lists have been set by then.
    if (timecodeTrackAdded && !Failed(result)) result = movie.SetTimecodeEditList(videoTimeScale);
    if (metadataTrackAdded && !Failed(result)) {
        const std::optional<uint32_t> n = FindTelemetryTrack();
        if (!n) return MovieResult::BadLayout;
        result = movie.SetMetadataEditList(*n, metadataTimeScale, metadataStart, duration);
    }
    layoutDone = !Failed(result);
    return AsWriteError(result);
}

Answer<uint64_t, MovieResult> CGIBinWriter::GetHeaderSize() const {
    // The edit lists are part of `moov`, so its size is not final until they are set.
    if (!layoutDone) return MovieResult::BadLayout;
    // For a `moov` of 1000 bytes this is 1036. The header needs at least 1037: 20 for `ftyp`,
    // 1000, then 9 for the smallest `free` and 8 for a short `mdat` header. A payload too large
    // for a 32-bit size takes a longer `mdat` header, and so more room.
    return kSmallestFtyp + movie.GetSize() + 2 * kShortHeaderLength;
}

MovieResult CGIBinWriter::SerializeHeader(uint64_t mdatPayloadSize, ByteCursor& header) {
    MdatAtomPrefix mdat;
    if (mdatPayloadSize > kShortHeaderLength) mdat.Size = MdatAtomPrefix::SizeFor(mdatPayloadSize);
    // Needed before `free` is sized, because `free` must stop exactly where this header begins.
    const uint64_t mdatHeaderLength = HeaderLength(mdat.Size);

    AtomResult result = fileType.Write(header);
    if (!Failed(result)) result = movie.Write(header);
    if (Failed(result)) return AsWriteError(result);

    // Also keeps the subtraction below from wrapping round.
    if (header.Remaining() < kSmallestFree + mdatHeaderLength) return MovieResult::HeaderTooSmall;
    // The `free` atom takes up all the slack, so that the payload starts right at the end of the
    // header. With 4096 bytes in total, 20 of `ftyp`, 1000 of `moov` and 8 for `mdat`, it is 3068
    // bytes long.
    result = FreeAtom(header.Remaining() - mdatHeaderLength).Write(header);
    return AsWriteError(Failed(result) ? result : mdat.Write(header));
}

MovieResult CGIBinWriter::WriteHeader(uint64_t mdatPayloadSize, uint64_t headerSize, FourCC brand) {
    if (!isOpen) return kWrongState;
    if (!layoutDone) return MovieResult::BadLayout;
    // Done before the header is serialized, because the appended brand adds to the length of
    // `ftyp` and so takes room from `free`.
    if (brand != 0) {
        fileType.MajorBrand = brand;
        fileType.CompatibleBrands.push_back(brand);
    }

    // The header is put together in memory first, so one that does not fit fails before anything
    // reaches the output.
    ByteCursor header(headerAllocator);
    MovieResult result = AsWriteError(header.PrepareWrite(headerSize));
    if (!Failed(result)) result = SerializeHeader(mdatPayloadSize, header);
    if (Failed(result)) return result;
    result = FlushAfter(AsWriteError(output.Write(header, headerSize)), header);
    // The position is now just past the `mdat` header, so adding the payload gives the end of the
    // file: 4096 and 1000000 make 1004096. It stays unset if the header could not be written.
    if (!Failed(result)) promisedEnd = output.GetPosition() + mdatPayloadSize;
    return result;
}

// ---- Writing afterwards ----

MovieResult CGIBinWriter::WriteOnly(bool allowed, const ByteCursor& data) {
    return allowed ? FlushAfter(Emit(data), data) : kWrongState;
}

MovieResult CGIBinWriter::WriteVideoSample(const ByteCursor& data, uint32_t duration) {
    // The duration was recorded earlier and is not stored again, but it still has to pass the
    // state's check: 0 is refused unless a fixed duration is set.
    return WriteOnly(TakesVideo(duration), data);
}

MovieResult CGIBinWriter::WriteSoundSampleList(const ByteCursor& data, uint32_t, uint32_t) {
    // Neither the track nor the duration matters here, as both were settled when the packet was
    // recorded.
    return WriteOnly(TakesSound(), data);
}

MovieResult CGIBinWriter::WriteMetadataSample(const ByteCursor& data, uint32_t duration) {
    return WriteOnly(TakesMetadata(duration), data);
}

MovieResult CGIBinWriter::WriteTimecodeSample(const TimecodeSettings& settings) {
    if (!isOpen || !timecodeTrackAdded || timecodeSampleWritten) return kWrongState;
    // Unlike the base version this does not enter the sample in the movie, whose header may
    // already be out.
    const MovieResult result = EmitTimecode(settings);
    timecodeSampleWritten = !Failed(result);
    return result;
}

MovieResult CGIBinWriter::Close() {
    // Cleared before the output is closed, so that later samples are refused even when closing
    // fails.
    isOpen = false;
    const OutputResult result = output.Close();
    if (Failed(result)) return AsWriteError(result);
    // Without a header nothing was promised and the length is not checked. Otherwise any
    // difference counts, so a payload that is too long is reported in the same way as one that is
    // too short.
    const bool isShort = promisedEnd && output.GetPosition() != *promisedEnd;
    return isShort ? AsWriteError(OutputResult::ShortWrite) : MovieResult::Success;
}

}  // namespace ZARN::Movie
