/*
 * Turns encoded samples into images. Each Decode asks the codec for a picture, feeds it one sample
 * if it has none, drops pictures outside the shown span and copies the rest into a pooled NV12
 * image. Open must succeed first, since it sets the reader, type and codec; Seek only leaves a
 * time for the next Decode. Recycle may run on another thread during Decode, so the pool has a
 * mutex.
 */
#include "media/source/video_decoder.h"

#include <utility>

#include "pipeline/exception.h"
#include "pipeline/render.h"
#include "platform/os/unicode.h"

namespace ZARN {
namespace {

constexpr char16_t kService[] = u"Decoder";

std::optional<Platform::VideoCodec> CodecOf(MediaSubtype subtype) {
    if (subtype == MediaSubtype::H264) return Platform::VideoCodec::H264;
    if (subtype == MediaSubtype::Hevc) return Platform::VideoCodec::Hevc;
    return std::nullopt;
}

/// An edit list can leave out pictures that are needed only to decode others.
bool IsShown(const Platform::DecodedPicture& picture, Microseconds end) {
    // Both numbers were rounded down, which can make a picture that ends at 0 seem to reach 1.
    const bool endsAfterStart = picture.time >= 0 || picture.time + picture.duration > 1;
    // With an end of 1000000, a picture at 1000000 that lasts 33333 is left out, but one without a
    // duration passes whatever the end.
    return endsAfterStart && (picture.time < end.count() || picture.duration == 0);
}

}  // namespace

bool VideoDecoder::CanDecode(const MediaType& type) {
    const auto codec = CodecOf(type.subtype);
    return codec && Platform::PictureDecoder::Accepts(*codec, type.configuration);
}

void VideoDecoder::Open(std::shared_ptr<BaseMediaStreamReader> stream) {
    if (!stream || !CanDecode(*stream->GetMediaType())) throw ServiceUnavailableException(kService);
    reader = std::move(stream);
    type = reader->GetMediaType();
    Configure();
}

std::shared_ptr<AssetSample> VideoDecoder::Decode() {
    if (pendingSeek) {
        // A new codec holds no pictures from before the jump, and Configure also clears drained
        // and ended, so decoding can resume after the end. If it throws, the seek stays pending.
        Configure();
        reader->Seek(*std::exchange(pendingSeek, std::nullopt));
    }
    decodeTiming.Start();
    const PicturePtr picture = PullOutput();
    decodeTiming.Stop();
    if (!picture || !IsShown(*picture, type->end)) return nullptr;

    copyTiming.Start();
    std::shared_ptr<ImageSample> image = CopyTexture(picture);
    copyTiming.Stop();
    return image;
}

void VideoDecoder::Recycle(std::shared_ptr<AssetSample> picture) {
    const std::shared_ptr<ImageSample> image = AsImage(picture);
    if (!image) return;
    image->SetMediaSample(nullptr);
    const std::lock_guard lock(poolMutex);
    imagePool.push_back(image);
}

std::shared_ptr<Render> VideoDecoder::LockRender() const {
    std::shared_ptr<Render> gpu = render.lock();
    if (!gpu) throw ServiceUnavailableException(kService);
    return gpu;
}

void VideoDecoder::Configure() {
    const auto gpu = LockRender();
    try {
        // The result of CodecOf needs no check, as Open has refused other subtypes. Without a
        // device the pictures come in memory and are uploaded later.
        codec.emplace(*CodecOf(type->subtype), type->configuration,
                      keepPicturesOnGpu ? std::optional(gpu->GetDevice()) : std::nullopt);
    } catch (const Platform::DecoderError&) {
        throw ServiceUnavailableException(kService);
    }
    drained = false;
    ended = false;
}

/// Feeds the codec one sample at most, so that the calling thread can be stopped in between.
VideoDecoder::PicturePtr VideoDecoder::PullOutput() try {
    if (PicturePtr picture = codec->ProcessOutput()) return picture;
    // The end takes several calls: the one that finds no sample tells the codec, later ones
    // collect what it still held, and the first of those to get nothing sets ended.
    if (drained) {
        ended = true;
    } else if (const auto sample = reader->ReadSample()) {
        codec->ProcessInput({sample->data, sample->time.count(), sample->duration.count(),
                             sample->earliestFollowing.count()});
    } else {
        codec->EndOfStream();
        drained = true;
    }
    return codec->ProcessOutput();
} catch (const Platform::DecoderError& error) {
    throw Exception(ResultCode::FileCorrupted, ToUtf16(error.what()));
}

std::shared_ptr<ImageSample> VideoDecoder::CopyTexture(const PicturePtr& picture) {
    const auto gpu = LockRender();
    std::shared_ptr<ImageSample> image = TakeImage(picture->width, picture->height);
    image->time = Microseconds(picture->time);
    image->duration = Microseconds(picture->duration);
    // The matrix that the file states wins over the codec's; full range holds when either says so.
    image->colorSpace = {type->colorMatrix.value_or(picture->colorSpace.matrix),
                         type->fullRange || picture->colorSpace.fullRange};

    if (keepPicturesOnGpu) {
        Render::SetDebugName(picture->texture, "Decoder Sample Texture");
        gpu->GetDevice().Copy(picture->texture, image->GetResource());
        // The image holds the decoder's picture until GetSample or Recycle lets it go.
        image->SetMediaSample(picture);
    } else {
        gpu->GetDevice().Upload(image->GetResource(), picture->Planes());
    }
    return image;
}

std::shared_ptr<ImageSample> VideoDecoder::TakeImage(uint32_t width, uint32_t height) {
    std::shared_ptr<ImageSample> image;
    // The lock covers only the pool, so creating a texture below does not hold up Recycle.
    if (const std::lock_guard lock(poolMutex); !imagePool.empty()) {
        image = std::move(imagePool.front());
        imagePool.pop_front();
    }
    if (!image) {
        const auto writer = keepPicturesOnGpu ? ImageCreateFlags::None : ImageCreateFlags::CpuWrite;
        image = std::make_shared<ImageSample>(render, ImageCreateFlags::ShaderResource | writer,
                                              "Video Sample");
    }
    // A stream may change its size on the way.
    if (image->GetWidth() != width || image->GetHeight() != height) {
        image->CreateTexture2D(PixelFormat::Nv12, width, height);
    }
    return image;
}

}  // namespace ZARN
