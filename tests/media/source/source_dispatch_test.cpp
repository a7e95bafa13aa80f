/*
 * Reads recorded, damaged and hand-made files back through MediaSourceDispatch and compares the
 * pictures, times, stored samples and error codes with what went in. Play asks a stream for one
 * frame time after another until it reports Completed and downloads each changed picture;
 * OutcomeOfPlaying runs it on a file's bytes and turns an exception into a result code. The other
 * tests drive a stream or the decoder by hand.
 */
#include "media/source/source_dispatch.h"

#include <gmock/gmock.h>

#include "media/source/video_decoder.h"
#include "media/source/video_reader.h"
#include "movie/mux/demuxer.h"
#include "pipeline/exception.h"
#include "support/drawing/drawing.h"
#include "support/recorder/recorder.h"
#include "support/shaped_movie/shaped_movie.h"

namespace ZARN {
namespace {

using namespace Testing;
using OpenResult = MediaSourceDispatch::OpenResult;
using Platform::VideoCodec;

// Frames last 1001/30000 s; the result is rounded down, so frame 1 is at 33366us. The 64-bit
// factor matters, as from frame 3 the product no longer fits in 32 bits.
Microseconds TimeOf(int frame) {
    return Microseconds(int64_t{frame} * 1'001'000'000 / 30000);
}

class Sources : public testing::Test {
protected:
    /// Pulls a stream as an export does, and returns every picture with its time.
    std::vector<std::pair<Microseconds, Picture>> Play(const std::u16string& path,
                                                       uint64_t index = 0, uint32_t features = 0) {
        MediaSourceDispatch source(render);
        EXPECT_EQ(source.Open(path, features), OpenResult::Opened);
        const bool isStill = source.GetStreamCount(StreamType::Image) > 0;
        const auto stream =
            source.OpenStream(index, isStill ? StreamType::Image : StreamType::Video, false);

        std::vector<std::pair<Microseconds, Picture>> pictures;
        ObjectState state = ObjectState::None;
        // The two flags are tested apart, so a picture that comes together with Completed is still
        // collected before the loop ends.
        for (int frame = 0; !HasAny(state, ObjectState::Completed); ++frame) {
            state = stream->GetState(TimeOf(frame));
            if (!HasAny(state, ObjectState::Changed)) continue;
            const auto image = AsImage(stream->GetSample());
            pictures.emplace_back(image->time, Download(*render, *image));
        }
        return pictures;
    }

    ResultCode OutcomeOfPlaying(const Bytes& file) {
        WriteFile("damaged", file);
        return CatchAsCode([&] {
            Play(u"damaged");
            return ResultCode::Success;
        });
    }

    std::shared_ptr<Render> render = std::make_shared<Render>();
};

class Codecs : public Sources, public testing::WithParamInterface<VideoCodec> {};
INSTANTIATE_TEST_SUITE_P(Both, Codecs, testing::Values(VideoCodec::H264, VideoCodec::Hevc));

TEST_P(Codecs, EveryFrameArrivesOnceInOrderWithItsTime) {
    // A slow turn, which the encoders code with B-frames.
    const CameraPath pan = [](int frame) { return Rotation::About(kDown, 3 * frame); };
    Record("a.mp4",
           {.faceEdge = 84, .frames = 45, .camera = pan, .codec = GetParam(), .keyInterval = 13});
    const auto samples = Movie::Demuxer("a.mp4").Tracks()[0].samples;
    // Samples are stored in decoding order, so unsorted presentation times prove that the
    // recording has B-frames; without them the test would say nothing about putting frames back in
    // order.
    ASSERT_FALSE(std::ranges::is_sorted(samples, {}, &Movie::DemuxedSample::presentationTime));

    const Camera360 camera(Layout::Split, 84);
    for (const uint32_t features : {0U, kFeatureGpuFrames}) {
        // Stream 0 is the file's last video track.
        const uint64_t stream = features;
        // The flag serves as the stream's index too, so it has to be 1: stream 0 is compared with
        // the second filmed picture and stream 1 with the first, which is what 1 - stream selects.
        const auto pictures = Play(u"a.mp4", stream, features);
        ASSERT_EQ(pictures.size(), 45);
        for (int frame = 0; frame < 45; ++frame) {
            EXPECT_EQ(pictures[frame].first, TimeOf(frame));
            EXPECT_GE(Psnr(pictures[frame].second, camera.Film(pan(frame))[1 - stream]), 38)
                << frame;
        }
    }
}

/// A codec, and the index of a stream shape of it.
class ShapedSource : public Sources,
                     public testing::WithParamInterface<std::tuple<VideoCodec, size_t>> {};
// The range comes from the H.264 list and serves both codecs, so the two lists of shapes have to
// be equally long for each shape to be run.
INSTANTIATE_TEST_SUITE_P(Each, ShapedSource,
                         testing::Combine(testing::Values(VideoCodec::H264, VideoCodec::Hevc),
                                          testing::Range(size_t{0},
                                                         StreamShapes(VideoCodec::H264).size())));

TEST_P(ShapedSource, DeliversEachPictureOnceWithItsTime) {
    const auto [codec, index] = GetParam();
    const StreamShape shape = StreamShapes(codec).at(index);
    SCOPED_TRACE(shape.name);
    const std::vector<Picture> frames = RecordShape("a.mp4", shape);
    // Each route to the device in turn.
    const auto pictures = Play(u"a.mp4", 0, index % 2 == 0 ? 0 : kFeatureGpuFrames);
    ASSERT_EQ(pictures.size(), shape.frames);
    for (int frame = 0; frame < shape.frames; ++frame) {
        EXPECT_EQ(pictures[frame].first, TimeOf(frame));
        EXPECT_GE(Psnr(pictures[frame].second, frames[frame]), 40) << "frame " << frame;
    }
}

// A face edge of 540 gives 1080 rows, no multiple of H.264's 16-row macroblocks, so the stream
// codes 1088 rows and the 8 extra ones must not reach the picture.
TEST_P(Codecs, AHeightOf1080IsNotPadded) {
    Record("a.mp4", {.layout = Layout::Standard,
                     .faceEdge = 540,
                     .frames = 1,
                     .codec = GetParam(),
                     .bitsPerPixel = 0.5});
    const Picture picture = Play(u"a.mp4").at(0).second;
    EXPECT_EQ(picture.height, 1080);
    EXPECT_GE(Psnr(picture, Camera360(Layout::Standard, 540).Film(Shake(0))[0]), 38);
}

TEST_P(Codecs, DamagedSamplesAreAFailureAndNotAnEnd) {
    Record("a.mp4", {.layout = Layout::Combo, .faceEdge = 42, .codec = GetParam()});
    const Bytes whole = ReadFile("a.mp4");
    const auto samples = Movie::Demuxer("a.mp4").Tracks()[0].samples;
    for (const auto& sample : {samples[0], samples[5], samples.back()}) {
        // With and without the length of the first NAL unit.
        for (const size_t kept : {0, 4}) {
            for (const uint8_t filler : {0x00, 0xFF}) {
                Bytes file = whole;
                // Fills just this sample's bytes, so the movie's tables stay whole and the failure
                // has to come from decoding. Three samples, two starts and two fillers make twelve
                // damaged files for each codec.
                std::fill_n(&file[sample.fileOffset + kept], sample.size - kept, filler);
                EXPECT_EQ(OutcomeOfPlaying(file), ResultCode::FileCorrupted) << kept << int{filler};
            }
        }
    }
}

TEST_F(Sources, ADecoderSeeksToAKeyFrameAndReusesItsImages) {
    Record("a.mp4", {.faceEdge = 42, .camera = [](int) { return Rotation(); }, .keyInterval = 5});
    VideoDecoder decoder(render);
    decoder.Open(VideoReader(u"a.mp4").CreateStreamReader(StreamType::Video, 0));
    const auto next = [&] {
        std::shared_ptr<AssetSample> picture;
        while (!picture && !decoder.HasEnded()) picture = decoder.Decode();
        return picture;
    };
    const auto first = next();
    decoder.Recycle(first);
    // Key frames are at 0, 5 and so on, so a seek to frame 7 has to start again at frame 5.
    decoder.Seek(TimeOf(7));
    // Compares addresses. The test still holds first, so an equal address means a reused image and
    // not a new one in freed memory.
    EXPECT_EQ(next(), first);
    EXPECT_EQ(first->time, TimeOf(5));
}

TEST_F(Sources, TheSignalledColourSpaceReachesTheImage) {
    Record("a.mp4", {.layout = Layout::Combo, .faceEdge = 42, .frames = 1});
    Bytes file = ReadFile("a.mp4");
    // Steps over the four characters of the type, so the indices below count from the first byte
    // after it: 5 is the low byte of the matrix, and the top bit of 6 marks full range.
    uint8_t* color = &file[FindType(file, "nclx") + 4];
    color[5] = 6;
    color[6] = 0x80;
    WriteFile("a.mp4", file);

    MediaSourceDispatch source(render);
    source.Open(u"a.mp4", 0);
    const auto stream = source.OpenStream(0, StreamType::Video, false);
    stream->GetState({});
    EXPECT_EQ(AsImage(stream->GetSample())->colorSpace, (ColorSpace{ColorMatrix::Bt601, true}));
}

TEST_F(Sources, SoundIsPassedOnAsItIsStored) {
    Record("a.mp4", {.faceEdge = 42, .spatialPcm = true});
    MediaSourceDispatch source(render);
    source.Open(u"a.mp4", 0);
    ASSERT_EQ(source.GetStreamCount(StreamType::Audio), 2);
    EXPECT_EQ(source.GetMediaSubtype(StreamType::Audio, 0), MediaSubtype::Pcm);
    EXPECT_EQ(source.OpenStream(0, StreamType::Audio, false), nullptr);
    EXPECT_THROW(source.OpenStream(2, StreamType::Audio, true), InvalidParameterException);

    const Movie::Demuxer demuxer("a.mp4");
    const Movie::DemuxedTrack& track = demuxer.Tracks()[2];
    const auto stream = source.OpenStream(1, StreamType::Audio, true);
    EXPECT_EQ(stream->GetMediaType()->subtype, MediaSubtype::Aac);
    EXPECT_EQ(stream->GetMediaType()->sampleDescription, track.format.sampleDescription);
    ASSERT_EQ(track.samples.size(), 18);
    for (const Movie::DemuxedSample& stored : track.samples) {
        const auto sample = std::dynamic_pointer_cast<EncodedSample>(stream->GetSample());
        EXPECT_EQ(sample->data, demuxer.ReadSample(stored));
        EXPECT_EQ(sample->timeTicks, stored.presentationTime);
    }
    // After the last of the 18 stored samples comes one that carries the end mark, not a null
    // pointer.
    EXPECT_TRUE(stream->GetSample()->endOfStream);
}

TEST_F(Sources, AStillIsOneFrameAndACutOneIsAFailure) {
    const Picture picture = Equirectangular(301, 200);
    for (Bytes file : {EncodePng(picture), EncodeJpeg(picture)}) {
        WriteFile("still", file);
        const auto pictures = Play(u"still");
        ASSERT_EQ(pictures.size(), 1);
        EXPECT_GE(Psnr(pictures[0].second, picture), 45);

        // Both sizes are worked out before the first cut, so the second cut is to 32 bytes. That
        // is still more than the 30 needed to recognise the file, so the failure comes from
        // reading the picture.
        for (const size_t size : {file.size() / 2, size_t{32}}) {
            file.resize(size);
            EXPECT_EQ(OutcomeOfPlaying(file), ResultCode::FileCorrupted);
        }
    }
}

TEST_F(Sources, FilesAreRecognisedByTheirFirstThirtyBytes) {
    const auto open = [this](std::string head, size_t size = 30) {
        head.resize(size);
        WriteFile("file", Bytes(head.begin(), head.end()));
        return MediaSourceDispatch(render).Open(u"file", 0);
    };
    EXPECT_EQ(MediaSourceDispatch(render).Open(u"missing", 0), OpenResult::Unreadable);
    EXPECT_EQ(open("....ftypqt  ", 29), OpenResult::Unrecognized);
    EXPECT_EQ(open("....ftyp3gp4"), OpenResult::Unrecognized);
    EXPECT_EQ(open("\xFF\xD8\xFF\xE2"), OpenResult::Unrecognized);
    // An exception here shows that the head was recognised, since a reader then tried the file and
    // could not use it. The same head in 29 bytes, above, is not recognised.
    EXPECT_THROW(open("....ftypqt  "), FileNotFoundException);
    EXPECT_THROW(open("\xFF\xD8\xFF\xDB"), FileCorruptedException);
}

TEST_F(Sources, TheDecodeLogTellsEachStreamsSteps) {
    Record("a.mp4", {.faceEdge = 42, .frames = 2});
    {
        MediaSourceDispatch source(render);
        source.Open(u"a.mp4", 0);
        source.EnableDecodeLog();
        const auto stream = source.OpenStream(1, StreamType::Video, false);
        // Frame 0 lasts until 33366us: 10 falls inside it and changes nothing, while 40000 lies in
        // frame 1, the last, so frame 0 is discarded and the end is reported.
        for (const int time : {0, 10, 40000}) stream->GetState(Microseconds(time));
    }
    const Bytes log = ReadFile("DecodeLog.txt");
    EXPECT_EQ(std::string(log.begin(), log.end()),
              "[V1] Update to 0us - \n"
              "[V1] Update to 10us - Current Frame is at 0us until 33366us - "
              "No Change to Current Frame\n"
              "[V1] Update to 40000us - Current Frame is at 0us until 33366us - "
              "Discarding Frame At 0usEnd of Stream\n");
}

}  // namespace
}  // namespace ZARN
