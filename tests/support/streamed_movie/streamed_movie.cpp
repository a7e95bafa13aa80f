/*
 * Builds a movie file from made-up samples in two passes over the same sequence. The first pass
 * records where each sample will lie, then the header goes out, then the second pass writes the
 * bytes in that order. No positions are kept between the passes, so they agree only because the
 * sample generator is deterministic. Results of the library calls go through one check that
 * throws, so a failed step ends the write. Reading back opens the file and returns its header
 * alone.
 */
#include "support/streamed_movie/streamed_movie.h"

#include <algorithm>
#include <stdexcept>

namespace ZARN::Testing {
namespace {

using namespace Movie;

// Space kept ahead of the first sample. Recorded offsets start here and `WriteHeader` gets the
// same figure, so the two must stay equal.
constexpr uint64_t kHeaderSize = 32768;
constexpr uint32_t kPacketDuration = 1024;

void Check(Result auto result) {
    if (Failed(result))
        throw std::runtime_error("result " + std::to_string(static_cast<uint32_t>(result)));
}

// The video track has to be added first, because the sync samples go to `Tracks.front()`.
void AddTracks(const StreamedMovie& movie, CGIBinWriter& writer) {
    writer.isOpen = writer.hasVideo = true;
    writer.hasSound = movie.aacPackets != 0;
    writer.videoTimeScale = movie.timeScale;
    writer.fixedVideoSampleDuration = movie.frameDuration;
    writer.movie.MovieHeader.CreationTime = movie.creationTime;

    Check(writer.movie
              .AddVideoTrack(
                  {.width = 64, .height = 48, .format = "ODHD"_cc, .handlerName = "Kavri HD"})
              .Error());
    SyncSampleAtom& syncSamples = writer.movie.Tracks.front().SampleTable()->SyncSamples.emplace();
    // Sync samples are numbered from 1: 600 frames give 1, 31, 61 and so on up to 571.
    for (uint32_t frame = 0; frame < movie.frames; frame += 30) syncSamples.Append(frame + 1);

    if (writer.hasSound)
        Check(writer.movie.AddSoundTrack({.sampleRate = 48000, .format = "mp4a"_cc}).Error());
    if (movie.timecode) {
        Check(writer.AddTimecodeTrack(
            {movie.timeScale, movie.frameDuration, movie.timecodeRate, 64, 16, 32}));
    }
    if (movie.telemetrySamples != 0)
        Check(writer.AddMetadataTrack(1000, movie.telemetryMilliseconds));
    if (movie.userData) Check(writer.SetUserData(*movie.userData));
}

template <typename Visit>
void ForEachSample(const StreamedMovie& movie, Visit visit) {
    // Interleaves the kinds by index, and a kind drops out once its count is reached. With 600
    // frames and 20 telemetry samples, the first 20 rounds visit both and the rest only video.
    for (uint32_t i = 0; i < std::max({movie.frames, movie.aacPackets, movie.telemetrySamples});
         ++i) {
        if (i < movie.frames) visit(kVideoMedia, MadeUpSample(kVideoMedia, i));
        if (i < movie.aacPackets) visit(kSoundMedia, MadeUpSample(kSoundMedia, i));
        if (i < movie.telemetrySamples) visit(kMetadataMedia, MadeUpSample(kMetadataMedia, i));
    }
}

}  // namespace

Bytes MadeUpSample(FourCC mediaKind, uint32_t index) {
    // Sizes run from 12 to 18 bytes, so a wrong offset or size shows up. Sample 300 has 18 bytes,
    // with 1 and 44 as its index bytes.
    Bytes bytes(12 + index % 7, static_cast<uint8_t>(mediaKind >> 24));
    bytes[1] = static_cast<uint8_t>(index >> 8);
    bytes[2] = static_cast<uint8_t>(index);
    return bytes;
}

void WriteStreamedMovie(const std::filesystem::path& path, const StreamedMovie& movie) {
    FileIO file;
    Check(file.OpenWrite(path, WriteMode::CreateAlways));
    CGIBinWriter writer(nullptr, &file);
    AddTracks(movie, writer);

    uint64_t offset = kHeaderSize;
    // The timecode sample takes the first place in the data, so it must also be the first one
    // written after the header.
    if (movie.timecode) {
        Check(writer.RecordTimecodeSample(offset, *movie.timecode));
        offset += kTimecodeSampleSize;
    }
    ForEachSample(movie, [&](FourCC kind, const Bytes& bytes) {
        const auto size = static_cast<uint32_t>(bytes.size());
        if (kind == kVideoMedia) Check(writer.RecordVideoSample(offset, size, 0, 0));
        if (kind == kSoundMedia)
            Check(writer.RecordSoundSampleList(0, offset, size, kPacketDuration));
        if (kind == kMetadataMedia) Check(writer.RecordMetadataSample(offset, size, 0));
        offset += size;
    });

    Check(writer.ApplyTrim(0, 0));
    // `offset` now lies past the last sample, and the difference is the size of all sample data,
    // timecode included.
    Check(writer.WriteHeader(offset - kHeaderSize, kHeaderSize));
    if (movie.timecode) Check(writer.WriteTimecodeSample(*movie.timecode));
    ForEachSample(movie, [&](FourCC kind, const Bytes& bytes) {
        const ByteCursor data = ByteCursor::ForReading(bytes);
        if (kind == kVideoMedia) Check(writer.WriteVideoSample(data, 0));
        if (kind == kSoundMedia) Check(writer.WriteSoundSampleList(data, 0, kPacketDuration));
        if (kind == kMetadataMedia) Check(writer.WriteMetadataSample(data, 0));
    });
    Check(writer.Close());
}

QuickTimeFile ReadMovieHeader(const std::filesystem::path& path) {
    FileIO file;
    QuickTimeFileReader reader;
    Check(file.OpenRead(path));
    Check(reader.OpenFile(&file));
    return {reader.movie, reader.fileType};
}

}  // namespace ZARN::Testing
