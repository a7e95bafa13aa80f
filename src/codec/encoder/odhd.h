// The ODHD encoder as the rest of the library uses it: a pool of threads, each of which encodes
// whole frames, that hands the samples back in the order of their frames.
//
//   create, prepare, start, { submit, take, get data, release sample }, stop, release
//
// Submitting may be done on one thread and taking on another. Everything else is called while
// neither is under way. Nothing throws: a null pool and an exception both give `Failed`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/encoder/frame_metadata.h"
#include "platform/os/bit_flags.h"
#include "platform/os/buffer_allocator.h"

namespace ZARN::Codec {

class EncoderPool;
struct SampleBuffer;

enum class ODHD_Error : int32_t {
    Ok = 0,
    NullArgument = 1,
    OutOfMemory = 2,
    UnsupportedInputFormat = 3,
    UnsupportedQuality = 4,  ///< A quality word with bits that the pool cannot serve.
    Failed = 10,
    SampleNotReady = 13,
    NotStarted = 14,
    MetadataFailed = 16,
    EncoderFailure = 0x800,  ///< For a frame, with its `CodecStatus` in the low bits.
};

enum class ODHD_EncodedFormat : uint32_t { Yuv422 = 0, Rgb444 = 1, Rgba4444 = 2, Bayer = 3 };

enum class ODHD_EncodeFlags : uint32_t {
    None = 0,
    Interlaced = 0x1,      ///< 4:2:2 only.
    GroupsOfTwo = 0x2,     ///< 4:2:2 only. The stream then runs on one worker.
    Bt601 = 0x4,           ///< 4:2:2 only; otherwise BT.709.
    StudioRgb = 0x100,     ///< RGB runs from 16 to 235.
    DoubleHeight = 0x800,  ///< Leaves room in a sample for two views.
};
ZARN_BIT_FLAGS(ODHD_EncodeFlags)

/// An input format's four characters as a number, such as `ODHD_Fourcc("BGRa")`.
constexpr uint32_t ODHD_Fourcc(const char (&text)[5]) {
    return TupleCode(text);
}

/// Whether a pool can be prepared for this size. The width is a multiple of 16 and at least 48 for
/// 4:2:2, a multiple of 8 and at least 24 for RGB; the height is from 17 to 32760. A mosaic's size
/// is halved first, and then counts as RGB.
bool ODHD_CanEncodeSize(int64_t width, int64_t height,
                        ODHD_EncodedFormat format = ODHD_EncodedFormat::Yuv422);

/// A `queueLength` of 0 is 1024. `allocator` is called from all the threads, and outlives the pool
/// and its samples.
ODHD_Error ODHD_CreateEncoderPool(EncoderPool** pool, int workerCount, int queueLength,
                                  BufferAllocator* allocator);

/// `quality` is a `QualityWord`. On a started pool only that is taken, for the frames that follow.
///
/// `UnsupportedInputFormat` if the input does not have the channels of `format`, and
/// `EncoderFailure` for a size that cannot be encoded. An unknown `fourcc` fails each frame.
/// `UnsupportedQuality` for `QualityWord::kPayloadElsewhere`, whose payload no call hands out;
/// the pool then keeps the quality that it had.
ODHD_Error ODHD_PrepareEncoderPool(EncoderPool* pool, int width, int height, uint32_t fourcc,
                                   ODHD_EncodedFormat format, ODHD_EncodeFlags flags,
                                   uint32_t quality);

/// If the system refuses a thread, the result is `Failed` and the pool stays stopped.
ODHD_Error ODHD_StartEncoderPool(EncoderPool* pool);

/// Queues a frame, waiting while the queue is full. `pixels` is the first row, and is read, never
/// written, until the frame's sample is ready; see `InputPicture` for a negative `pitch`.
///
/// The pool writes its own tuples into `metadata` and uses it for later frames that come without
/// any, so it must live until another is given or the last frame is submitted.
ODHD_Error ODHD_SubmitFrame(EncoderPool* pool, uint32_t frameNumber, const void* pixels,
                            ptrdiff_t pitch, EncoderMetadata* metadata = nullptr);

/// Waits until the oldest frame's sample can be taken. `SampleNotReady` if no frame is queued.
ODHD_Error ODHD_WaitForSample(EncoderPool* pool);

/// Hands out the oldest frame's sample, to be released; `SampleNotReady` if there is none yet. A
/// frame that could not be encoded gives `Ok`, a null sample, and the reason in `frameError`.
ODHD_Error ODHD_TakeEncodedSample(EncoderPool* pool, uint32_t* frameNumber, SampleBuffer** sample,
                                  ODHD_Error* frameError = nullptr);

/// The bytes last until the sample is released.
ODHD_Error ODHD_GetSampleData(const SampleBuffer* sample, const uint8_t** data, size_t* size);

/// Frees the sample also when `pool` is null, which gives `Failed`.
ODHD_Error ODHD_ReleaseSample(EncoderPool* pool, SampleBuffer* sample);

/// Encodes the frames that are queued and ends the threads. Their samples can be taken after
/// another start.
ODHD_Error ODHD_StopEncoderPool(EncoderPool* pool);

/// Stops the pool if need be, and frees it with the samples that were not taken.
ODHD_Error ODHD_ReleaseEncoderPool(EncoderPool* pool);

}  // namespace ZARN::Codec
