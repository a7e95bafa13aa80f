#pragma once

#include <deque>
#include <mutex>
#include <optional>

#include "media/source/interfaces.h"
#include "media/source/timing_record.h"
#include "pipeline/image_sample.h"
#include "platform/video/decoder.h"

namespace ZARN {

/// Decodes H.264 and HEVC into NV12 images, which it reuses once they are recycled. With
/// `keepPicturesOnGpu` the codec delivers textures, and these are copied on the device.
class VideoDecoder final : public BaseMediaDecoder {
public:
    static bool CanDecode(const MediaType& type);

    explicit VideoDecoder(std::weak_ptr<Render> render) : render(std::move(render)) {}

    void Open(std::shared_ptr<BaseMediaStreamReader> stream) override;
    void Seek(Microseconds time) override { pendingSeek = time; }
    std::shared_ptr<AssetSample> Decode() override;
    void Recycle(std::shared_ptr<AssetSample> picture) override;

private:
    using PicturePtr = std::shared_ptr<const Platform::DecodedPicture>;

    std::shared_ptr<Render> LockRender() const;
    void Configure();
    PicturePtr PullOutput();
    std::shared_ptr<ImageSample> CopyTexture(const PicturePtr& picture);
    std::shared_ptr<ImageSample> TakeImage(uint32_t width, uint32_t height);

    std::weak_ptr<Render> render;
    std::shared_ptr<BaseMediaStreamReader> reader;
    std::shared_ptr<const MediaType> type;
    std::optional<Platform::PictureDecoder> codec;
    bool drained = false;
    std::optional<Microseconds> pendingSeek;
    TimingRecord decodeTiming{u"Decode"};
    TimingRecord copyTiming{u"CopyTexture"};

    std::mutex poolMutex;
    std::deque<std::shared_ptr<ImageSample>> imagePool;
};

}  // namespace ZARN
