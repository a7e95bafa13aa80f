/*
 * Opens a movie through the demuxer, sorts its tracks into video and sound lists and hands out
 * readers that go through one track in stored order. Probe judges a file by its first bytes alone.
 * Each track is described once, and its readers share that description. The demuxer is shared too,
 * so a reader can outlive the VideoReader, and its errors are turned into the engine's exceptions
 * here.
 */
#include "media/source/video_reader.h"

#include "movie/file/quicktime_file.h"
#include "movie/mux/demuxer.h"
#include "pipeline/exception.h"
#include "platform/os/unicode.h"
#include "platform/video/decoder.h"

namespace ZARN {
namespace {

using Movie::operator""_cc;

MediaSubtype SubtypeOf(Movie::TrackCodec codec) {
    switch (codec) {
        case Movie::TrackCodec::H264: return MediaSubtype::H264;
        case Movie::TrackCodec::HEVC: return MediaSubtype::Hevc;
        case Movie::TrackCodec::Aac: return MediaSubtype::Aac;
        case Movie::TrackCodec::Pcm: return MediaSubtype::Pcm;
        default: return MediaSubtype::Other;
    }
}

// The end is the track's duration, past which the decoder leaves pictures out. Without colour data
// the matrix stays empty, and the decoder falls back on the picture's own.
std::shared_ptr<const MediaType> Describe(const Movie::DemuxedTrack& track) {
    return std::make_shared<MediaType>(MediaType{
        .subtype = SubtypeOf(track.codec),
        .configuration = track.configuration,
        .sampleDescription = track.format.sampleDescription,
        .handlerName = track.format.handlerName,
        .timeScale = track.format.timeScale,
        .isSpatial = track.isSpatial,
        .frameSize = {track.format.width, track.format.height},
        .colorMatrix =
            track.color ? Platform::ColorMatrixFromCode(track.color->matrix) : std::nullopt,
        .fullRange = track.color && track.color->fullRange,
        .end = track.format.ToMicroseconds(track.duration),
    });
}

/// For each sample, the least time of those after it.
std::vector<Microseconds> EarliestFollowing(const Movie::DemuxedTrack& track) {
    std::vector<Microseconds> times(track.samples.size());
    Microseconds earliest = Microseconds::max();
    // Runs backwards and stores before taking in the sample's own time. Stored times 0, 100, 33,
    // 66 give 33, 33, 66 and the maximum.
    for (size_t index = times.size(); index-- > 0;) {
        times[index] = earliest;
        earliest =
            std::min(earliest, track.format.ToMicroseconds(track.samples[index].presentationTime));
    }
    return times;
}

std::shared_ptr<const Movie::Demuxer> OpenMovie(const std::u16string& path) {
    try {
        return std::make_shared<Movie::Demuxer>(ToUtf8(path));
    } catch (const Movie::MovieError&) {
        throw FileNotFoundException(path);
    }
}

}  // namespace

class VideoReader::VideoStreamReader final : public BaseMediaStreamReader {
public:
    // Members are initialised in the order of their declaration, which must stay: track is found
    // through demuxer and stream, and earliestFollowing is worked out from track.
    VideoStreamReader(const VideoReader& movie, StreamInfo stream)
        : path(movie.path),
          demuxer(movie.demuxer),
          stream(std::move(stream)),
          track(demuxer->Tracks()[this->stream.track]),
          earliestFollowing(EarliestFollowing(track)) {}

    std::shared_ptr<const MediaType> GetMediaType() const override { return stream.mediaType; }
    uint32_t GetStreamIndex() const override { return stream.track; }

    std::shared_ptr<EncodedSample> ReadSample() override {
        if (next == track.samples.size()) {
            endOfStream = true;
            return nullptr;
        }
        auto sample = std::make_shared<EncodedSample>();
        sample->earliestFollowing = earliestFollowing[next];
        // The position moves on before the read, so after a FileCorruptedException the following
        // call goes on with the next sample.
        const Movie::DemuxedSample& entry = track.samples[next++];
        try {
            demuxer->ReadSample(entry, sample->data);
        } catch (const Movie::MovieError&) {
            throw FileCorruptedException(path);
        }
        sample->time = track.format.ToMicroseconds(entry.presentationTime);
        sample->duration = track.format.ToMicroseconds(entry.duration);
        sample->timeTicks = entry.presentationTime;
        sample->durationTicks = entry.duration;
        sample->isSync = entry.isSync;
        return sample;
    }

    void Seek(Microseconds time) override {
        next = 0;
        // Looks at all samples, as presentation times need not rise in stored order. With sync
        // samples at 0, 2 and 4 seconds, 3 seconds leads to the one at 2; if none is early enough,
        // reading starts at sample 0.
        for (size_t index = 0; index < track.samples.size(); ++index) {
            const Movie::DemuxedSample& entry = track.samples[index];
            if (entry.isSync && track.format.ToMicroseconds(entry.presentationTime) <= time) {
                next = index;
            }
        }
    }

private:
    std::u16string path;
    std::shared_ptr<const Movie::Demuxer> demuxer;
    StreamInfo stream;
    // Points into the demuxer, which the member above keeps alive even after the VideoReader is
    // gone.
    const Movie::DemuxedTrack& track;
    std::vector<Microseconds> earliestFollowing;
    size_t next = 0;
};

bool VideoReader::Probe(std::span<const uint8_t> head) {
    constexpr int16_t kAny = kAnyByte;
    // Four bytes of any value, the type in four more, then the brand, whose last byte is left
    // open: iso matches isom and iso2 alike.
    const auto hasBrand = [head](const char* prefix) {
        return HasSignature(head, {kAny, kAny, kAny, kAny, 'f', 't', 'y', 'p', prefix[0], prefix[1],
                                   prefix[2], kAny});
    };
    if (std::ranges::any_of(std::array{"M4V", "MSN", "iso", "mp4", "qt "}, hasBrand)) return true;
    // Classic QuickTime movies begin without a file type.
    constexpr size_t kTypeOffset = 4;
    if (head.size() < kTypeOffset + 4) return false;
    Movie::FourCC type = 0;
    // The first byte ends up highest, so m, o, o, v gives 0x6D6F6F76.
    for (const uint8_t byte : head.subspan(kTypeOffset, 4)) type = type << 8 | byte;
    return type != "ftyp"_cc && Movie::CanBeginMovie(type);
}

VideoReader::VideoReader(std::u16string filePath)
    : path(std::move(filePath)), demuxer(OpenMovie(path)) {
    for (uint32_t index = 0; index < demuxer->Tracks().size(); ++index) {
        const Movie::DemuxedTrack& track = demuxer->Tracks()[index];
        if (track.format.handlerType == "soun"_cc) {
            // Tracks of video, sound, video give the video list 2, 0, so the track number is kept
            // beside each description.
            audioStreams.push_front({index, Describe(track)});
        } else if (track.format.handlerType == "vide"_cc) {
            frameRate = {track.frameRateNumerator, track.frameRateDenominator};
            if (frameRate.numerator == 0 || frameRate.denominator == 0) {
                throw ServiceUnavailableException(u"Media Source Duration");
            }
            videoStreams.push_front({index, Describe(track)});
        }
    }
}

Microseconds VideoReader::GetDuration() const {
    return demuxer->Duration();
}

std::shared_ptr<const MediaType> VideoReader::GetMediaType(StreamType type, uint64_t index) const {
    // A bad index gets an empty description here, which callers may dereference, but a null reader
    // below, which VideoDecoder::Open refuses.
    if (index >= GetStreamCount(type)) return std::make_shared<MediaType>();
    return ListOf(type)[index].mediaType;
}

std::shared_ptr<BaseMediaStreamReader> VideoReader::CreateStreamReader(StreamType type,
                                                                       uint64_t index) const {
    if (index >= GetStreamCount(type)) return nullptr;
    return std::make_shared<VideoStreamReader>(*this, ListOf(type)[index]);
}

const std::deque<VideoReader::StreamInfo>& VideoReader::ListOf(StreamType type) const {
    // Static because a reference to it is returned; its size of 0 makes the index checks refuse
    // other stream types.
    static const std::deque<StreamInfo> none;
    if (type == StreamType::Video) return videoStreams;
    return type == StreamType::Audio ? audioStreams : none;
}

}  // namespace ZARN
