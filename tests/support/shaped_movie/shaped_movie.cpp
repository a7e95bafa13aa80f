/*
 * Films a test scene frame by frame, codes it with x264 or x265 under a chosen group-of-pictures
 * structure, and muxes the result. `RecordShape` drives it all: it opens an encoder, takes the
 * decoder configuration from it for the track, feeds it NV12 frames and then drains it. The two
 * encoder classes hide the differences between the libraries behind one interface, which hands
 * back coded pictures with 4-byte unit lengths in decoding order. A picture therefore carries its
 * own frame number, since with B-frames it may not belong to the frame just fed.
 */
#include "support/shaped_movie/shaped_movie.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <vector>

#include <x264.h>
#include <x265.h>

#include "movie/mux/muxer.h"

namespace ZARN::Testing {
namespace {

using Movie::operator""_cc;
using Platform::VideoCodec;

constexpr uint32_t kTimeScale = 30000;
// At 30000 ticks a second, 1001 ticks a frame make about 29.97 frames a second, and frame times
// stay whole numbers.
constexpr uint32_t kFrameTicks = 1001;
constexpr double kQuality = 16;  // A constant rate factor, which keeps every frame near 45 dB.
constexpr int kSceneCutThreshold = 40;
constexpr size_t kLengthBytes = 4;

struct CodedPicture {
    Bytes data;  ///< NAL units that each follow a 4-byte length.
    int64_t frame = 0;
    bool isSync = false;
};

/// Drops a unit's 4-byte length, and puts a 2-byte one in its place.
void AppendWithShortLength(Bytes& record, std::span<const uint8_t> unit) {
    // The configuration records hold parameter sets behind 2-byte lengths, while the encoders
    // write four bytes. `unit` must include those four, and at most 65535 bytes may follow them. A
    // 30-byte unit becomes 0x00, 0x1A and its last 26 bytes.
    const size_t size = unit.size() - kLengthBytes;
    record.push_back(static_cast<uint8_t>(size >> 8));
    record.push_back(static_cast<uint8_t>(size));
    record.insert(record.end(), unit.begin() + kLengthBytes, unit.end());
}

// What `RecordShape` needs from either library. `Configuration` is complete once the constructor
// returns. Frames are passed to `Encode` in display order, and afterwards null is passed until
// nothing comes back.
class ShapeEncoder {
public:
    virtual ~ShapeEncoder() = default;
    virtual const Bytes& Configuration() const = 0;
    /// Nothing when the encoder holds the picture back. `nv12` null drains.
    virtual std::optional<CodedPicture> Encode(const uint8_t* nv12, int64_t frame,
                                               PictureType type) = 0;
};

// Codes with x264, which takes NV12 as it is. The constructor also builds the track's
// configuration record from the SPS and PPS that the opened encoder reports.
class H264ShapeEncoder final : public ShapeEncoder {
public:
    explicit H264ShapeEncoder(const StreamShape& shape)
        : width(static_cast<int>(shape.Width())), lumaSize(size_t{shape.Width()} * shape.Height()) {
        x264_param_t p;
        x264_param_default_preset(&p, "veryfast", nullptr);
        p.i_log_level = X264_LOG_NONE;
        p.i_csp = X264_CSP_NV12;
        p.i_width = width;
        p.i_height = static_cast<int>(shape.Height());
        p.i_fps_num = kTimeScale;
        p.i_fps_den = kFrameTicks;
        p.i_bframe = shape.bFrames;
        // Without adaptive placement the content of the pictures does not decide how many B-frames
        // stand in a row; `bFrames` does, except where a run is cut short by a key frame or the
        // end.
        p.i_bframe_adaptive = X264_B_ADAPT_NONE;
        p.i_bframe_pyramid = shape.pyramid ? X264_B_PYRAMID_NORMAL : X264_B_PYRAMID_NONE;
        p.b_open_gop = shape.openKeyFrames ? 1 : 0;
        // One more than the number of frames, so the interval never forces a key frame: for 40
        // frames the limit is 41. Only the first frame, `typeOf` and scene cuts are left to cause
        // one.
        p.i_keyint_max = shape.frames + 1;
        p.i_scenecut_threshold = shape.sceneCuts ? kSceneCutThreshold : 0;
        p.rc.i_rc_method = X264_RC_CRF;
        p.rc.f_rf_constant = kQuality;
        // Puts a 4-byte length before each unit instead of a start code. The movie's samples need
        // that form, and `AppendWithShortLength` counts on it.
        p.b_annexb = 0;
        p.b_repeat_headers = 1;  // As the library does by default.
        handle.reset(x264_encoder_open(&p));

        x264_nal_t* units = nullptr;
        int count = 0;
        if (!handle || x264_encoder_headers(handle.get(), &units, &count) < 0 || count < 2) {
            throw std::runtime_error("x264 does not open");
        }
        // The payload starts with its 4-byte length and the one-byte unit header, so profile,
        // constraints and level are bytes 5 to 7. The units belong to the encoder, which may reuse
        // them at its next call, so the record copies them.
        const std::span<const uint8_t> sps(units[0].p_payload, units[0].i_payload);
        // Version; profile, constraints and level; 4-byte lengths; one SPS, then one PPS.
        configuration = {1, sps[5], sps[6], sps[7], 0xFF, 0xE1};
        AppendWithShortLength(configuration, sps);
        configuration.push_back(1);
        AppendWithShortLength(configuration, {units[1].p_payload, size_t(units[1].i_payload)});
    }

    const Bytes& Configuration() const override { return configuration; }

    std::optional<CodedPicture> Encode(const uint8_t* nv12, int64_t frame,
                                       PictureType type) override {
        x264_picture_t input;
        x264_picture_init(&input);
        input.i_pts = frame;
        input.i_type = TypeCode(type);
        input.img.i_csp = X264_CSP_NV12;
        input.img.i_plane = 2;
        input.img.plane[0] = const_cast<uint8_t*>(nv12);  // Only read.
        input.img.plane[1] = input.img.plane[0] + lumaSize;
        input.img.i_stride[0] = input.img.i_stride[1] = width;
        return nv12 ? Step(&input) : Drain();
    }

private:
    static int TypeCode(PictureType type) {
        // x264 itself turns this type into an IDR frame, or into a plain I-frame when open groups
        // of pictures are on.
        return type == PictureType::Key ? X264_TYPE_KEYFRAME : X264_TYPE_AUTO;
    }

    std::optional<CodedPicture> Drain() {
        // A flushing call may yield nothing although pictures are still inside, so it is repeated
        // until one comes out or none is delayed. An empty result thus means the end, which is how
        // the loop in `RecordShape` reads it.
        while (x264_encoder_delayed_frames(handle.get()) > 0) {
            if (auto picture = Step(nullptr)) return picture;
        }
        return std::nullopt;
    }

    std::optional<CodedPicture> Step(x264_picture_t* input) {
        x264_nal_t* units = nullptr;
        int count = 0;
        x264_picture_t output;
        // Null input flushes. The result is the size in bytes of all units together, and zero
        // means that the picture was held back for now. `output` describes the picture that came
        // out, which may be an earlier one than `input`.
        const int size = x264_encoder_encode(handle.get(), &units, &count, input, &output);
        if (size < 0) throw std::runtime_error("x264 fails");
        if (size == 0) return std::nullopt;
        // The units of a picture lie end to end.
        return CodedPicture{
            {units->p_payload, units->p_payload + size}, output.i_pts, output.b_keyframe != 0};
    }

    int width;
    size_t lumaSize;
    std::unique_ptr<x264_t, decltype(&x264_encoder_close)> handle{nullptr, x264_encoder_close};
    Bytes configuration;
};

bool IsRandomAccessPoint(std::span<const x265_nal> units) {
    constexpr uint32_t kFirstIrap = 16;
    constexpr uint32_t kLastIrap = 23;
    // Parameter sets can come before the slices of a key picture, so one matching unit is enough.
    // Units of types 32, 33, 34 and 21 count, because 21, an open key frame's CRA type, lies
    // between 16 and 23; a lone unit of type 1 does not.
    return std::ranges::any_of(units, [](const x265_nal& unit) {
        return unit.type >= kFirstIrap && unit.type <= kLastIrap;
    });
}

// Codes with x265, which is given planar 4:2:0, so the chroma of each frame is split first. The
// parameters are kept after opening, because setting up pictures and choosing key frame types
// still reads them.
class HevcShapeEncoder final : public ShapeEncoder {
public:
    explicit HevcShapeEncoder(const StreamShape& shape)
        : lumaSize(size_t{shape.Width()} * shape.Height()), chroma(lumaSize / 2) {
        x265_param* p = parameters.get();
        if (!p || x265_param_default_preset(p, "superfast", nullptr) != 0) {
            throw std::runtime_error("x265 has no parameters");
        }
        p->logLevel = X265_LOG_NONE;
        p->internalCsp = X265_CSP_I420;
        p->sourceWidth = static_cast<int>(shape.Width());
        p->sourceHeight = static_cast<int>(shape.Height());
        p->fpsNum = kTimeScale;
        p->fpsDenom = kFrameTicks;
        p->bframes = shape.bFrames;
        p->bFrameAdaptive = X265_B_ADAPT_NONE;
        p->bBPyramid = shape.pyramid ? 1 : 0;
        p->bOpenGOP = shape.openKeyFrames ? 1 : 0;
        p->keyframeMax = shape.frames + 1;
        p->scenecutThreshold = shape.sceneCuts ? kSceneCutThreshold : 0;
        p->rc.rateControlMode = X265_RC_CRF;
        p->rc.rfConstant = kQuality;
        p->bAnnexB = 0;
        // x265 leaves this off by default; turned on, it puts the parameter sets before each key
        // frame, as in the H.264 movies.
        p->bRepeatHeaders = 1;
        handle.reset(x265_encoder_open(p));

        x265_nal* units = nullptr;
        uint32_t count = 0;
        if (!handle || x265_encoder_headers(handle.get(), &units, &count) < 0 || count < 3) {
            throw std::runtime_error("x265 does not open");
        }
        // Version; Main profile at level 5.1; no segmentation or parallelism promised; 4:2:0 of
        // 8 bits; no frame rate; one temporal layer; 4-byte lengths; the VPS, SPS and PPS.
        configuration = {1,   1,    0x60, 0,    0,    0,    0x90, 0, 0, 0,    0, 0,
                         153, 0xF0, 0,    0xFC, 0xFD, 0xF8, 0xF8, 0, 0, 0x0F, 3};
        // Each parameter set gets an array of its own: a byte with the completeness bit and the
        // unit type, then a 2-byte count of one. For the VPS, type 32, that is 0xA0, 0, 1,
        // followed by its length and bytes.
        for (const x265_nal& unit : std::span(units, 3)) {
            configuration.insert(configuration.end(),
                                 {static_cast<uint8_t>(0x80 | unit.type), 0, 1});
            AppendWithShortLength(configuration, {unit.payload, unit.sizeBytes});
        }
    }

    const Bytes& Configuration() const override { return configuration; }

    std::optional<CodedPicture> Encode(const uint8_t* nv12, int64_t frame,
                                       PictureType type) override {
        if (!nv12) return Step(nullptr);
        // Each chroma plane has a quarter of the luma samples: 504x336 gives 169344 for luma and
        // 42336 each for Cb and Cr. The halving is exact only if `faceEdge` is even, as it is in
        // the shapes listed below.
        const size_t planeSize = lumaSize / 4;
        for (size_t i = 0; i < planeSize; ++i) {
            // NV12 stores Cb and Cr in turn after the luma. Cb goes to the first half of `chroma`
            // and Cr to the second.
            chroma[i] = nv12[lumaSize + 2 * i];
            chroma[planeSize + i] = nv12[lumaSize + 2 * i + 1];
        }
        x265_picture input;
        x265_picture_init(parameters.get(), &input);
        input.pts = frame;
        input.sliceType = TypeCode(type);
        input.planes[0] = const_cast<uint8_t*>(nv12);  // Only read.
        input.planes[1] = chroma.data();
        input.planes[2] = chroma.data() + planeSize;
        input.stride[0] = parameters->sourceWidth;
        input.stride[1] = input.stride[2] = parameters->sourceWidth / 2;
        return Step(&input);
    }

private:
    int TypeCode(PictureType type) const {
        if (type == PictureType::Auto) return X265_TYPE_AUTO;
        // The choice between the two key frame kinds is made here: an IDR frame closes the group
        // before it, while an I-frame lets earlier B-frames refer across it.
        return parameters->bOpenGOP != 0 ? X265_TYPE_I : X265_TYPE_IDR;
    }

    std::optional<CodedPicture> Step(x265_picture* input) {
        x265_nal* units = nullptr;
        uint32_t count = 0;
        x265_picture output;
        x265_picture_init(parameters.get(), &output);
        const int pictures = x265_encoder_encode(handle.get(), &units, &count, input, &output);
        if (pictures < 0) throw std::runtime_error("x265 fails");
        // The library counts pictures here, not bytes as x264 does, so the size has to come from
        // the units.
        if (pictures == 0) return std::nullopt;
        // The frame number comes back through `pts`, and the sync flag is read from the unit
        // types.
        CodedPicture picture{{}, output.pts, IsRandomAccessPoint({units, count})};
        for (const x265_nal& unit : std::span(units, count)) {
            picture.data.insert(picture.data.end(), unit.payload, unit.payload + unit.sizeBytes);
        }
        return picture;
    }

    size_t lumaSize;
    Bytes chroma;  ///< The library takes Cb and Cr as two planes.
    // Declared before `handle`, so the encoder is closed before its parameters are freed.
    std::unique_ptr<x265_param, decltype(&x265_param_free)> parameters{x265_param_alloc(),
                                                                       x265_param_free};
    std::unique_ptr<x265_encoder, decltype(&x265_encoder_close)> handle{nullptr,
                                                                        x265_encoder_close};
    Bytes configuration;
};

std::unique_ptr<ShapeEncoder> CreateEncoder(const StreamShape& shape) {
    if (shape.codec == VideoCodec::H264) return std::make_unique<H264ShapeEncoder>(shape);
    return std::make_unique<HevcShapeEncoder>(shape);
}

}  // namespace

// Lists the shapes with their differences from the defaults in `StreamShape`. Designated
// initializers must keep the order in which the fields are declared there. Frames run from 0 to 39
// unless `frames` is set, so a key frame asked for beyond that would never come.
std::vector<StreamShape> StreamShapes(VideoCodec codec) {
    const auto keysAt = [](const std::set<int>& frames) {
        // Captures the set by value, because the returned function outlives the call that received
        // it.
        return [frames](int frame) {
            return frames.contains(frame) ? PictureType::Key : PictureType::Auto;
        };
    };
    // Turns half way round, then a quarter, which an encoder takes for new scenes.
    const CameraPath cuts = [](int frame) {
        // Shaking goes on throughout, and the turns add up: frames 0 to 13 have none, 14 to 26 the
        // half turn, and from 27 on both. So the abrupt changes come at 14 and 27.
        return Rotation::About(kDown, frame >= 14 ? 180 : 0) *
               Rotation::About(kRight, frame >= 27 ? 90 : 0) * Shake(frame);
    };
    // Mostly small, for speed. The first two have the size of a recording whose pictures were once
    // misplaced.
    std::vector<StreamShape> shapes = {
        {.name = "one key frame", .faceEdge = 336},
        {.name = "a second key frame at 12", .faceEdge = 336, .typeOf = keysAt({12})},
        {.name = "a second key frame at 6", .typeOf = keysAt({6})},
        {.name = "key frames back to back", .typeOf = keysAt({11, 12, 13, 24, 25})},
        {.name = "only key frames", .typeOf = [](int) { return PictureType::Key; }},
        {.name = "scene cuts", .sceneCuts = true, .camera = cuts},
        {.name = "B-frames", .bFrames = 3, .typeOf = keysAt({20})},
        {.name = "a pyramid of B-frames", .bFrames = 3, .pyramid = true, .typeOf = keysAt({20})},
        {.name = "open key frames",
         .bFrames = 2,
         .openKeyFrames = true,
         .typeOf = keysAt({13, 26})},
        {.name = "1200x800", .faceEdge = 400},
        {.name = "768x512", .faceEdge = 256},
        {.name = "630x420 with B-frames", .faceEdge = 210, .bFrames = 2, .typeOf = keysAt({12})},
    };
    for (StreamShape& shape : shapes) shape.codec = codec;
    return shapes;
}

// Returns the filmed pictures in display order, not decoded ones, so a test can hold the movie
// against its source. The encoder is created before the track, because the track's format needs
// its configuration.
std::vector<Picture> RecordShape(const std::filesystem::path& path, const StreamShape& shape) {
    const std::unique_ptr<ShapeEncoder> encoder = CreateEncoder(shape);
    Movie::Muxer muxer(path);
    const size_t track = muxer.AddTrack(
        Movie::VideoTrackFormat({.format = shape.codec == VideoCodec::H264 ? "avc1"_cc : "hvc1"_cc,
                                 .width = static_cast<uint16_t>(shape.Width()),
                                 .height = static_cast<uint16_t>(shape.Height()),
                                 .timeScale = kTimeScale,
                                 .frameDuration = kFrameTicks,
                                 .configuration = encoder->Configuration()}));
    const auto write = [&](const CodedPicture& coded) {
        // Samples are written in decoding order, but each is timed by its own frame: frame 3
        // starts at tick 3003 and lasts 1001.
        muxer.WriteSample(track, coded.data,
                          {coded.frame * kFrameTicks, kFrameTicks, coded.isSync});
    };
    const Camera360 camera(Layout::Combo, shape.faceEdge);
    std::vector<Picture> frames;
    for (int frame = 0; frame < shape.frames; ++frame) {
        frames.push_back(camera.Film(shape.camera(frame))[0]);
        const Bytes nv12 = ToNv12(frames.back());
        // The encoder copies the picture it is given, so `nv12` need not outlive the call even if
        // the coded picture comes later. Whatever is still held back after the last frame is
        // fetched by the draining loop.
        if (const auto coded = encoder->Encode(nv12.data(), frame, shape.typeOf(frame))) {
            write(*coded);
        }
    }
    while (const auto coded = encoder->Encode(nullptr, 0, PictureType::Auto)) write(*coded);
    // Comes after the draining, so the pictures that were held back are in the movie too.
    muxer.Finish();
    return frames;
}

}  // namespace ZARN::Testing
