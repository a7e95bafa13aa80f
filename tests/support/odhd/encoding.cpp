/*
 * Drives the encoder pool for tests, from creation through submitted frames to copied samples. The
 * pool must be created, prepared and started in that order, and each sample is waited for, taken,
 * copied and released. Error codes of the calls become exceptions, while the error of a single
 * frame is handed back with its sample.
 */
#include "support/odhd/encoding.h"

#include <stdexcept>
#include <string>

namespace ZARN::Testing {
namespace {

using namespace Codec;

void Check(ODHD_Error error) {
    if (error == ODHD_Error::Ok) return;
    throw std::runtime_error("the encoder returned " + std::to_string(static_cast<int>(error)));
}

}  // namespace

OwnedPool CreatePool(int workers, int queueLength, BufferAllocator* allocator) {
    EncoderPool* pool = nullptr;
    Check(ODHD_CreateEncoderPool(&pool, workers, queueLength, allocator));
    // Ownership begins only after the check; from here on an exception in a later step still
    // releases the pool.
    return OwnedPool(pool);
}

OwnedPool StartPool(const HostFrame& picture, const EncodeOptions& options, int queueLength) {
    OwnedPool pool = CreatePool(options.workers, queueLength);
    // The pool is prepared with the height of one view: a picture of 2160 rows with two views
    // gives 1080, and the flag tells of the double height.
    const auto room = options.views > 1 ? ODHD_EncodeFlags::DoubleHeight : ODHD_EncodeFlags::None;
    Check(ODHD_PrepareEncoderPool(pool.get(), picture.width, picture.height / options.views,
                                  picture.fourcc, options.format, options.flags | room,
                                  options.quality));
    Check(ODHD_StartEncoderPool(pool.get()));
    return pool;
}

TakenSample TakeSample(EncoderPool* pool) {
    TakenSample taken;
    SampleBuffer* sample = nullptr;
    Check(ODHD_WaitForSample(pool));
    Check(ODHD_TakeEncodedSample(pool, &taken.frameNumber, &sample, &taken.error));
    // A frame without a sample returns its number and error with empty bytes; there is nothing to
    // release.
    if (!sample) return taken;

    const uint8_t* data = nullptr;
    size_t size = 0;
    Check(ODHD_GetSampleData(sample, &data, &size));
    taken.bytes.assign(data, data + size);
    Check(ODHD_ReleaseSample(pool, sample));
    return taken;
}

std::vector<EncodedBytes> EncodePictures(std::span<const HostFrame> pictures,
                                         EncodeOptions options) {
    if (options.views > 1) {
        AddMetadataTuple(options.metadata.globalMetadata, TupleCode("VCHN"), TupleType::Unsigned,
                         options.views);
    }
    // The queue has a place for every picture, since all are submitted before the first sample is
    // taken. `pictures` must not be empty, as the first one sets the size and format.
    const OwnedPool pool = StartPool(pictures.front(), options, static_cast<int>(pictures.size()));
    for (uint32_t number = 0; const HostFrame& picture : pictures) {
        Check(ODHD_SubmitFrame(pool.get(), number++, picture.bytes.data(), picture.pitch,
                               &options.metadata));
    }
    std::vector<EncodedBytes> samples(pictures.size());
    // Samples are matched to pictures by order alone; the frame number and error are dropped.
    for (EncodedBytes& sample : samples) sample = TakeSample(pool.get()).bytes;
    return samples;
}

EncodedBytes EncodePicture(const HostFrame& picture, const EncodeOptions& options) {
    return EncodePictures({&picture, 1}, options).front();
}

}  // namespace ZARN::Testing
