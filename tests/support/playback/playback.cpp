/*
 * Opens a movie and turns the samples of its first track into pictures. ODHD samples go through
 * `TestDecoder`, each giving one picture at once. Other tracks go through the platform's decoder,
 * whose output is drained after every sample and again after the end of the stream. A movie
 * without tracks throws at `at(0)`.
 */
#include "support/playback/playback.h"

#include <algorithm>

#include "movie/mux/demuxer.h"
#include "platform/video/decoder.h"
#include "support/decoding/decoding.h"

namespace ZARN::Testing {
namespace {

using namespace Movie;

std::vector<Picture> DecodeOdhd(const Demuxer& movie, const DemuxedTrack& track) {
    TestDecoder decoder(track.format.width, track.format.height,
                        Codec::WithTopDownBit(Codec::CodecPixelFormat::Bgra8));
    std::vector<Picture> pictures;
    for (const DemuxedSample& sample : track.samples) {
        // A default `CodecStatus` stands for success; anything else ends the whole decode.
        if (decoder.Decode(movie.ReadSample(sample)) != Codec::CodecStatus{}) {
            throw std::runtime_error("an ODHD sample does not decode");
        }
        pictures.push_back(FromBgra(decoder.frame, track.format.width, track.format.height));
    }
    return pictures;
}

}  // namespace

std::vector<Picture> DecodeMovie(const std::filesystem::path& path) {
    const Demuxer movie(path);
    const DemuxedTrack& track = movie.Tracks().at(0);
    if (track.dataFormat == "ODHD"_cc) return DecodeOdhd(movie, track);

    using Platform::VideoCodec;
    Platform::PictureDecoder decoder(
        track.codec == TrackCodec::H264 ? VideoCodec::H264 : VideoCodec::Hevc, track.configuration);
    std::vector<Picture> pictures;
    const auto takeOutput = [&] {
        while (const auto p = decoder.ProcessOutput()) {
            pictures.push_back(FromNv12(p->nv12, p->width, p->height, p->colorSpace));
        }
    };
    for (auto sample = track.samples.begin(); sample != track.samples.end(); ++sample) {
        // Samples come in decoding order, so this finds the earliest time still to come, the
        // current sample included. With times 0, 3, 1, 2 the second sample passes 1.
        const auto earliest = std::ranges::min_element(sample, track.samples.end(), {},
                                                       &DemuxedSample::presentationTime);
        decoder.ProcessInput({movie.ReadSample(*sample), sample->presentationTime, sample->duration,
                              earliest->presentationTime});
        takeOutput();
    }
    // Pictures that the decoder still holds back come out only after this, so the last drain must
    // follow it.
    decoder.EndOfStream();
    takeOutput();
    return pictures;
}

}  // namespace ZARN::Testing
