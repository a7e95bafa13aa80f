// Writers that only ever go forward, so that their output may be a pipe.
//
// Their results: `WriteError` alone for a call that the state does not allow, which then has no
// effect; a model error when a sample table refuses; a write error when the output or the layout
// fails; `BadLayout` for a step out of order. One thread at a time.
#pragma once

#include <optional>

#include "movie/file/quicktime_file.h"
#include "movie/file/timecode.h"
#include "movie/io/file_writer.h"

namespace ZARN::Movie {

/// Writes samples, and records each in the movie at the position where it lands.
///
/// The owner opens it by setting the public fields, and adds the video and sound tracks to `movie`
/// itself. A sample is the first `Remaining()` bytes of a cursor's window.
class QuickTimeFilePropertyWriter : public QuickTimeFile {
public:
    virtual ~QuickTimeFilePropertyWriter() = default;

    /// Adds the telemetry track. A `fixedSampleDuration` other than 0 overrides every sample's.
    [[nodiscard]] MovieResult AddMetadataTrack(uint32_t timeScale, uint32_t fixedSampleDuration);
    /// Needs a video track.
    [[nodiscard]] MovieResult AddTimecodeTrack(const TimecodeTrackSettings& settings);
    [[nodiscard]] MovieResult SetUserData(const UserDataAtom& source);

    // For the first video track, the `n`-th sound track, and the telemetry track.
    [[nodiscard]] MovieResult WriteAndRecordVideoSample(const ByteCursor& data, uint32_t duration);
    /// A chunk of PCM frames.
    [[nodiscard]] MovieResult WriteAndRecordSoundSamples(const ByteCursor& data, uint32_t n,
                                                         uint32_t frameCount);
    /// One packet.
    [[nodiscard]] MovieResult WriteAndRecordSoundSampleList(const ByteCursor& data, uint32_t n,
                                                            uint32_t duration);
    [[nodiscard]] MovieResult WriteAndRecordMetadataSample(const ByteCursor& data,
                                                           uint32_t duration);

    // The same, and then the output is flushed.
    [[nodiscard]] virtual MovieResult WriteVideoSample(const ByteCursor& data, uint32_t duration);
    [[nodiscard]] MovieResult WriteSoundSamples(const ByteCursor& data, uint32_t n,
                                                uint32_t frameCount);
    [[nodiscard]] virtual MovieResult WriteSoundSampleList(const ByteCursor& data, uint32_t n,
                                                           uint32_t duration);
    [[nodiscard]] virtual MovieResult WriteMetadataSample(const ByteCursor& data,
                                                          uint32_t duration);

    /// Writes and records the one timecode sample.
    [[nodiscard]] virtual MovieResult WriteTimecodeSample(const TimecodeSettings& settings);

    StdOutFileWriter output;
    bool isOpen = false;
    bool hasVideo = false;
    bool hasSound = false;
    uint32_t videoTimeScale = 1;  ///< Also the movie's.
    /// When not 0, it overrides the duration of every video sample.
    uint32_t fixedVideoSampleDuration = 0;

protected:
    // Whether the state allows a sample of that kind and duration.
    bool TakesVideo(uint32_t duration) const;
    bool TakesSound() const { return isOpen && hasSound; }
    bool TakesMetadata(uint32_t duration) const;

    // These record, and leave the state's check to the caller.
    MovieResult EnterVideoSample(uint64_t offset, uint32_t size, uint32_t duration, uint32_t n);
    MovieResult EnterMetadataSample(uint64_t offset, uint32_t size, uint32_t duration);
    MovieResult EnterTimecodeSample(uint64_t offset, const TimecodeSettings& settings);

    MovieResult Emit(const ByteCursor& data);
    MovieResult EmitTimecode(const TimecodeSettings& settings);
    /// Flushes unless `result` is a failure.
    MovieResult FlushAfter(MovieResult result, const ByteCursor& data);

    uint32_t metadataTimeScale = 1;
    uint32_t fixedMetadataSampleDuration = 0;
    bool timecodeTrackAdded = false;
    bool metadataTrackAdded = false;
    bool timecodeSampleWritten = false;

private:
    template <typename Record>
    MovieResult WriteAndRecord(bool allowed, const ByteCursor& data, Record record);
};

/// Writes a movie whose header comes first: `ftyp`, `moov`, `free`, `mdat`.
///
/// The owner chooses a header size, records every sample at the offset that it will have, applies
/// the time range, writes the header, and then writes the samples in the order of their offsets.
class CGIBinWriter final : public QuickTimeFilePropertyWriter {
public:
    /// Without a sink it writes to standard output.
    explicit CGIBinWriter(BufferAllocator* headerAllocator = nullptr, FileIO* sink = nullptr);
    ~CGIBinWriter() override;

    // These record and write nothing.
    [[nodiscard]] MovieResult RecordVideoSample(uint64_t fileOffset, uint32_t size,
                                                uint32_t duration, uint32_t n);
    [[nodiscard]] MovieResult RecordSoundSamples(uint32_t n, uint64_t chunkOffset,
                                                 uint32_t duration,
                                                 std::span<const uint32_t> sizes);
    [[nodiscard]] MovieResult RecordSoundSampleList(uint32_t n, uint64_t fileOffset, uint32_t size,
                                                    uint32_t duration);
    [[nodiscard]] MovieResult RecordTimecodeSample(uint64_t fileOffset,
                                                   const TimecodeSettings& settings);
    [[nodiscard]] MovieResult RecordMetadataSample(uint64_t fileOffset, uint32_t size,
                                                   uint32_t duration);

    /// Sets the edit lists and durations, once: `duration` seconds are shown, or all for 0, from so
    /// many seconds into each kind of media.
    [[nodiscard]] MovieResult ApplyTrim(double videoStart, double soundStart, double metadataStart,
                                        double duration);
    [[nodiscard]] MovieResult ApplyTrim(double start, double duration);

    /// The size of `moov`, an `ftyp` of one brand and two short headers. `WriteHeader` needs at
    /// least a byte more.
    Answer<uint64_t, MovieResult> GetHeaderSize() const;
    /// Writes exactly `headerSize` bytes, or nothing. A `brand` other than 0 becomes the major one
    /// and is appended to the compatible ones. The payload must be more than 8 bytes.
    [[nodiscard]] MovieResult WriteHeader(uint64_t mdatPayloadSize, uint64_t headerSize,
                                          FourCC brand = 0);

    // These write and record nothing.
    MovieResult WriteVideoSample(const ByteCursor& data, uint32_t duration) override;
    MovieResult WriteSoundSampleList(const ByteCursor& data, uint32_t n,
                                     uint32_t duration) override;
    MovieResult WriteMetadataSample(const ByteCursor& data, uint32_t duration) override;
    MovieResult WriteTimecodeSample(const TimecodeSettings& settings) override;

    /// A write error, `ShortWrite`, when a header was written and the payload that it promised
    /// was not.
    MovieResult Close();

private:
    MovieResult WriteOnly(bool allowed, const ByteCursor& data);
    MovieResult SerializeHeader(uint64_t mdatPayloadSize, ByteCursor& header);

    BufferAllocator* headerAllocator;
    bool timecodeSampleRecorded = false;
    bool layoutDone = false;
    /// Where the file must end, once the header is written.
    std::optional<uint64_t> promisedEnd;
};

}  // namespace ZARN::Movie
