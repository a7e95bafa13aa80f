/*
 * Wraps `EncoderPool` in free functions that report by error code. Calls on an existing pool
 * mostly go through `Guarded`, which turns a null pool or an exception into `Failed`. Pools and
 * samples cross this border as raw pointers: creating or taking one gives it to the caller, and
 * the matching release call puts it back under a `unique_ptr`.
 */
#include "codec/encoder/odhd.h"

#include <cstdio>
#include <memory>
#include <new>
#include <utility>

#include "codec/encoder/encoder_pool.h"

namespace ZARN::Codec {
namespace {

// `operation` runs on the caller's thread, and its own result is passed on unchanged. It must not
// be run without the null check, since the lambdas use the pool directly.
ODHD_Error Guarded(EncoderPool* pool, auto operation) noexcept {
    if (!pool) return ODHD_Error::Failed;
    try {
        return operation();
    } catch (...) {
        return ODHD_Error::Failed;
    }
}

}  // namespace

bool ODHD_CanEncodeSize(int64_t width, int64_t height, ODHD_EncodedFormat format) {
    // Checked on the 64-bit values, before the casts to int below could cut them.
    if (width < 0 || height < 0 || width > UINT16_MAX || height > UINT16_MAX) return false;
    const StreamFormat stream = {
        .width = static_cast<int>(width), .height = static_cast<int>(height), .format = format};
    // An unknown target is ruled out first, so that the size rules are asked only about a real
    // encoding.
    return stream.Target() != EncodedFormat::Unknown &&
           IsEncodableSize(stream.Target(), stream.EncodedWidth(), stream.EncodedHeight());
}

// If the constructor throws, `*pool` is not written and keeps what it held; if memory for the pool
// itself runs out, it becomes null.
ODHD_Error ODHD_CreateEncoderPool(EncoderPool** pool, int workerCount, int queueLength,
                                  BufferAllocator* allocator) {
    if (!pool) return ODHD_Error::NullArgument;
    if (workerCount < 0 || queueLength < 0) return ODHD_Error::Failed;
    try {
        // The handle is the owner. No room for the pool is told apart from a failure inside it.
        *pool = new (std::nothrow) EncoderPool(workerCount, queueLength, allocator);
    } catch (...) {
        return ODHD_Error::Failed;
    }
    return *pool ? ODHD_Error::Ok : ODHD_Error::OutOfMemory;
}

ODHD_Error ODHD_PrepareEncoderPool(EncoderPool* pool, int width, int height, uint32_t fourcc,
                                   ODHD_EncodedFormat format, ODHD_EncodeFlags flags,
                                   uint32_t quality) {
    return Guarded(pool, [&] {
        return pool->Prepare({width, height, fourcc, format, flags}, {quality});
    });
}

ODHD_Error ODHD_StartEncoderPool(EncoderPool* pool) {
    return Guarded(pool, [&] { return pool->Start(); });
}

ODHD_Error ODHD_SubmitFrame(EncoderPool* pool, uint32_t frameNumber, const void* pixels,
                            ptrdiff_t pitch, EncoderMetadata* metadata) {
    return Guarded(pool, [&] {
        return pool->SubmitFrame(frameNumber, static_cast<const uint8_t*>(pixels), pitch, metadata);
    });
}

ODHD_Error ODHD_WaitForSample(EncoderPool* pool) {
    return Guarded(pool, [&] { return pool->WaitForSample(); });
}

ODHD_Error ODHD_TakeEncodedSample(EncoderPool* pool, uint32_t* frameNumber, SampleBuffer** sample,
                                  ODHD_Error* frameError) {
    return Guarded(pool, [&] {
        EncodedFrame frame;
        const ODHD_Error result = pool->TakeEncodedSample(frame);
        // With no sample ready, the caller's outputs stay as they were.
        if (result != ODHD_Error::Ok) return result;
        if (!frameNumber || !sample) return ODHD_Error::NullArgument;
        *frameNumber = frame.frameNumber;
        *sample = frame.sample.release();
        // Optional. The frame's own error is separate from the result, which tells only whether a
        // frame was taken.
        if (frameError) *frameError = frame.error;
        return result;
    });
}

// The size is the sample's own count and not the length of the buffer's span. The pointer is
// borrowed, and the sample stays its owner.
ODHD_Error ODHD_GetSampleData(const SampleBuffer* sample, const uint8_t** data, size_t* size) {
    if (!data || !size) return ODHD_Error::NullArgument;
    if (!sample) return ODHD_Error::Failed;
    *data = sample->data.Bytes().data();
    *size = sample->size;
    return ODHD_Error::Ok;
}

ODHD_Error ODHD_ReleaseSample(EncoderPool* pool, SampleBuffer* sample) {
    if (!sample) return ODHD_Error::Failed;
    // Ownership is taken before the pool is looked at, so the sample is freed on each way out
    // unless the pool accepts it.
    std::unique_ptr<SampleBuffer> owned(sample);
    return Guarded(pool, [&] {
        pool->ReleaseSample(std::move(owned));
        return ODHD_Error::Ok;
    });
}

ODHD_Error ODHD_StopEncoderPool(EncoderPool* pool) {
    return Guarded(pool, [&] { return pool->Stop(); });
}

ODHD_Error ODHD_ReleaseEncoderPool(EncoderPool* pool) {
    if (!pool) {
        std::fputs("ODHD_ReleaseEncoderPool error\n", stdout);
        return ODHD_Error::Failed;
    }
    // The pool is destroyed as this goes out of scope, after which the handle must not be used.
    const std::unique_ptr<EncoderPool> owned(pool);
    return ODHD_Error::Ok;
}

}  // namespace ZARN::Codec
