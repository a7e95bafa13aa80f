// JPEG and PNG stills: one stream with one picture, which is shown from time 0 for ever.
#pragma once

#include <string>
#include <vector>

#include "media/source/interfaces.h"
#include "pipeline/render.h"

namespace ZARN {

class ImageReader final : public BaseMediaReader {
public:
    static bool Probe(std::span<const uint8_t> head);

    /// Throws `FileCorruptedException`.
    explicit ImageReader(std::u16string path);

    Microseconds GetDuration() const override { return {}; }
    FrameRate GetFrameRate() const override { return {}; }
    uint64_t GetStreamCount(StreamType type) const override { return type == StreamType::Image; }
    std::shared_ptr<const MediaType> GetMediaType(StreamType, uint64_t) const override {
        return mediaType;
    }
    std::shared_ptr<BaseMediaStreamReader> CreateStreamReader(StreamType, uint64_t) const override {
        return nullptr;
    }

    uint32_t GetWidth() const { return static_cast<uint32_t>(mediaType->frameSize.width); }
    uint32_t GetHeight() const { return static_cast<uint32_t>(mediaType->frameSize.height); }

    /// BGRA from the top row, without padding. Throws `FileCorruptedException`.
    std::vector<uint8_t> ReadPixels() const;

private:
    std::u16string path;
    std::vector<uint8_t> file;
    std::shared_ptr<const MediaType> mediaType;
};

/// Never ends: every `Decode` gives the picture anew, with a duration of -1.
class ImageDecoder final : public BaseMediaDecoder {
public:
    static bool CanDecode(const MediaType& type);

    explicit ImageDecoder(std::weak_ptr<Render> render) : render(std::move(render)) {}

    void Open(std::shared_ptr<BaseMediaStreamReader> /*stream*/) override { reader = nullptr; }
    void SetReader(const std::shared_ptr<BaseMediaReader>& source) override;
    void Seek(Microseconds /*time*/) override {}
    std::shared_ptr<AssetSample> Decode() override;
    void Recycle(std::shared_ptr<AssetSample> /*picture*/) override {}

private:
    std::weak_ptr<Render> render;
    std::shared_ptr<const ImageReader> reader;
};

}  // namespace ZARN
