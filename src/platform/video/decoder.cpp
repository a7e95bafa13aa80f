/*
 * Turns access units in decoding order into pictures in presentation order. The backend hands each
 * picture to `Receive`, which matches it by time with the input still awaited, packs it as NV12,
 * uploads it if there is a device, and files it in a map sorted by time. `ProcessOutput` lets the
 * first one go once nothing awaited or still to come can precede it. The pictures themselves are
 * lent by a pool and return to it on release.
 */
#include "platform/video/decoder.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "platform/video/decoder_backends.h"

namespace ZARN::Platform {
namespace {

/// Twice what either standard lets a decoder hold back. Beyond it, a picture has been lost.
constexpr size_t kMostPicturesInside = 32;

// Drops the padding that a stride adds to each row and interleaves Cb with Cr. A 4x2 picture takes
// 12 bytes: 8 of luma, then one row of two Cb/Cr pairs. Both sides must be even, which `Receive`
// checks beforehand.
void PackAsNv12(const PlanarPicture& planar, std::vector<uint8_t>& nv12) {
    const size_t width = planar.width;
    const auto row = [&](size_t plane, size_t y) {
        return planar.planes[plane].data + y * planar.planes[plane].stride;
    };
    nv12.resize(width * planar.height * 3 / 2);
    uint8_t* out = nv12.data();
    for (size_t y = 0; y < planar.height; ++y) out = std::copy_n(row(0, y), width, out);
    for (size_t y = 0; y < planar.height / 2; ++y, out += width) {
        const uint8_t* cb = row(1, y);
        const uint8_t* cr = row(2, y);
        for (size_t x = 0; x < width / 2; ++x) {
            out[2 * x] = cb[x];
            out[2 * x + 1] = cr[x];
        }
    }
}

void UploadTexture(GpuDevice& device, DecodedPicture& picture) {
    const TextureDescription wanted = {.format = PixelFormat::Nv12,
                                       .width = picture.width,
                                       .height = picture.height,
                                       .shaderResource = true};
    // A recycled picture keeps its texture while the size stays the same.
    if (picture.texture.GetDescription() != wanted) picture.texture = device.CreateTexture(wanted);
    if (!picture.texture) throw GpuError("The graphics device has no room for a picture");
    device.Upload(picture.texture, picture.Planes());
}

}  // namespace

// Lends pictures so that their memory and textures are used again. Each loan holds the pool, so a
// picture may outlive its decoder, and the mutex lets it come back from another thread. `Take`
// needs the pool itself to be owned by a `shared_ptr`.
class PictureDecoder::Pool : public std::enable_shared_from_this<Pool> {
public:
    /// The picture comes back here when its last holder lets go.
    std::shared_ptr<DecodedPicture> Take() {
        std::shared_ptr<DecodedPicture> owner = TakeIdle();
        if (!owner) owner = std::make_shared<DecodedPicture>();
        // This deleter frees nothing: it puts `owner`, the pointer that really owns the picture,
        // back among the idle ones.
        return {owner.get(), [owner, pool = shared_from_this()](DecodedPicture*) {
                    const std::lock_guard lock(pool->mutex);
                    pool->idle.push_back(owner);
                }};
    }

private:
    std::shared_ptr<DecodedPicture> TakeIdle() {
        const std::lock_guard lock(mutex);
        if (idle.empty()) return nullptr;
        std::shared_ptr<DecodedPicture> picture = std::move(idle.back());
        idle.pop_back();
        return picture;
    }

    std::mutex mutex;
    std::vector<std::shared_ptr<DecodedPicture>> idle;
};

std::optional<ColorMatrix> ColorMatrixFromCode(uint32_t code) {
    switch (code) {
        case 1: return ColorMatrix::Bt709;
        case 5:
        case 6: return ColorMatrix::Bt601;
        case 9: return ColorMatrix::Bt2020;
        default: return std::nullopt;
    }
}

bool PictureDecoder::Accepts(VideoCodec codec, std::span<const uint8_t> configuration) {
    try {
        return ParseConfiguration(codec, configuration).isDecodable;
    } catch (const DecoderError&) {
        // A configuration that cannot be parsed counts as one that is not accepted.
        return false;
    }
}

PictureDecoder::PictureDecoder(VideoCodec codec, std::span<const uint8_t> configuration,
                               std::optional<GpuDevice> device)
    : pool(std::make_shared<Pool>()), device(std::move(device)) {
    const DecoderConfiguration parsed = ParseConfiguration(codec, configuration);
    if (!parsed.isDecodable) throw DecoderError("No decoder takes this profile or level");
    lengthBytes = parsed.lengthBytes;

    // The sink keeps `this`, so the decoder must stay where it was built; its `unique_ptr` member
    // and declared destructor rule out copies and moves.
    const PictureSink sink = [this](const PlanarPicture& planar) { Receive(planar); };
    backend = codec == VideoCodec::H264 ? CreateH264Backend(sink) : CreateHevcBackend(sink);
    // These sets go in ahead of the first access unit, whose pictures depend on them. They hold no
    // picture, so the time is arbitrary.
    if (!parsed.parameterSets.empty()) backend->Decode(parsed.parameterSets, 0);
}

PictureDecoder::~PictureDecoder() = default;

void PictureDecoder::ProcessInput(const AccessUnit& input) {
    // Pictures that are shown before the first key frame may refer to what precedes the stream.
    if (!firstTime) firstTime = input.time;
    // With a first time of 100, a unit at 80 is not awaited: it may yield a picture or none, and
    // neither is an error.
    if (input.time >= *firstTime) awaited.emplace(input.time, input.duration);
    earliestFollowing = input.earliestFollowing;

    const std::vector<NalUnit> units = SplitAccessUnit(input.data, lengthBytes);
    if (units.empty()) throw DecoderError("A sample is empty");
    backend->Decode(units, input.time);
    // A lost picture would stay in `awaited` and hold back all later ones in `ProcessOutput`, so
    // this limit turns an endless wait into an error.
    if (awaited.size() + decoded.size() > kMostPicturesInside) {
        throw DecoderError("A picture could not be decoded");
    }
}

void PictureDecoder::EndOfStream() {
    backend->Drain();
    // Nothing can follow any more, so this lifts the first condition in `ProcessOutput` for the
    // pictures that are left.
    earliestFollowing = std::numeric_limits<int64_t>::max();
    if (!awaited.empty()) throw DecoderError("A picture could not be decoded");
}

std::shared_ptr<const DecodedPicture> PictureDecoder::ProcessOutput() {
    // If the first picture is at 40 and later units may start at 20, it has to wait; at exactly 40
    // it may go.
    if (decoded.empty() || decoded.begin()->first > earliestFollowing) return nullptr;
    // An earlier picture has gone in but has not come out of the backend yet.
    if (!awaited.empty() && awaited.begin()->first < decoded.begin()->first) return nullptr;
    return std::move(decoded.extract(decoded.begin()).mapped());
}

void PictureDecoder::Receive(const PlanarPicture& planar) {
    const auto input = awaited.find(planar.time);
    // Each input is matched once, so a second picture with its time finds no entry and ends up
    // here. Times before the first are let through, with a duration of 0.
    if (input == awaited.end() && planar.time >= firstTime) {
        throw DecoderError("A sample holds more than one picture");
    }
    if (planar.width % 2 != 0 || planar.height % 2 != 0) throw DecoderError("An odd picture size");

    // A pooled picture still has its old contents, so every field is set anew.
    const std::shared_ptr<DecodedPicture> picture = pool->Take();
    picture->time = planar.time;
    picture->duration = input == awaited.end() ? 0 : awaited.extract(input).mapped();
    picture->width = planar.width;
    picture->height = planar.height;
    picture->colorSpace = planar.colorSpace;
    PackAsNv12(planar, picture->nv12);
    if (device) UploadTexture(*device, *picture);
    decoded.emplace(planar.time, picture);
}

}  // namespace ZARN::Platform
