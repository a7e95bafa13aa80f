/*
 * Recognises JPEG and PNG files by their first bytes, and turns one into a texture. The reader
 * loads the whole file once and keeps it encoded, having read only its header; pixels are decoded
 * afresh at each request. The decoder takes them from the reader instead of a stream, so it needs
 * `SetReader` after `Open`, which clears the reader.
 */
#include "media/source/image_source.h"

#include "pipeline/exception.h"
#include "pipeline/image_sample.h"
#include "platform/image/still_image.h"
#include "platform/os/file.h"
#include "platform/os/unicode.h"

namespace ZARN {

bool ImageReader::Probe(std::span<const uint8_t> head) {
    return HasSignature(head, {0xFF, 0xD8, 0xFF, 0xDB}) ||
           HasSignature(head, {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 1}) ||
           HasSignature(head,
                        {0xFF, 0xD8, 0xFF, 0xE1, kAnyByte, kAnyByte, 'E', 'x', 'i', 'f', 0, 0}) ||
           HasSignature(head, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
}

namespace {

/// Empty when the path leads to no regular file, or one that cannot be read to its end.
std::vector<uint8_t> ReadWholeFile(const std::u16string& path) {
    Platform::File file;
    // `Open` gives a true value on failure.
    if (file.Open(ToUtf8(path), Platform::File::Mode::Read, Platform::File::Accept::RegularFile)) {
        return {};
    }
    std::vector<uint8_t> bytes(file.Size().value_or(0));
    // A short read, say 900 of 1000 bytes, is dropped whole, so a cut-off picture never reaches
    // the header check.
    if (file.Read(bytes) != bytes.size()) bytes.clear();
    return bytes;
}

}  // namespace

// `path` is declared before `file` and so is set first; `filePath` has been moved from by the time
// the file is read.
ImageReader::ImageReader(std::u16string filePath)
    : path(std::move(filePath)), file(ReadWholeFile(path)) {
    const auto header = Platform::ReadStillHeader(file);
    if (!header) throw FileCorruptedException(path);

    const bool isPng = header->format == Platform::StillFormat::Png;
    mediaType = std::make_shared<MediaType>(
        MediaType{.subtype = isPng ? MediaSubtype::Png : MediaSubtype::Jpeg,
                  .frameSize = {header->width, header->height}});
}

std::vector<uint8_t> ImageReader::ReadPixels() const {
    auto image = Platform::DecodeStill(file);
    if (!image) throw FileCorruptedException(path);
    return std::move(image->bgra);
}

bool ImageDecoder::CanDecode(const MediaType& type) {
    return type.subtype == MediaSubtype::Jpeg || type.subtype == MediaSubtype::Png;
}

void ImageDecoder::SetReader(const std::shared_ptr<BaseMediaReader>& source) {
    // A reader of another class becomes null here, and `Decode` then throws.
    reader = std::dynamic_pointer_cast<ImageReader>(source);
}

std::shared_ptr<AssetSample> ImageDecoder::Decode() {
    const auto gpu = render.lock();
    if (!gpu || !reader) throw ServiceUnavailableException(u"Decoder");

    const std::vector<uint8_t> pixels = reader->ReadPixels();
    auto image =
        std::make_shared<ImageSample>(render, ImageCreateFlags::ShaderResource, "Image Sample");
    image->CreateTexture2D(PixelFormat::Bgra8, reader->GetWidth(), reader->GetHeight());
    // The row pitch is 4 bytes a pixel, so a width of 1920 gives 7680; widening to `size_t` first
    // keeps the product from wrapping at 32 bits. The plane only points into `pixels`.
    const PlanePixels plane = {pixels.data(), 4 * size_t{reader->GetWidth()}};
    gpu->GetDevice().Upload(image->GetResource(), {&plane, 1});
    return image;
}

}  // namespace ZARN
