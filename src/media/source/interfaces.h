// What the dispatch and the source streams know of file formats and codecs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>

#include "pipeline/encoded_sample.h"

namespace ZARN {

class BaseMediaReader;

/// Reads one stream's encoded samples. One thread at a time may use it.
class BaseMediaStreamReader {
public:
    virtual ~BaseMediaStreamReader() = default;

    virtual std::shared_ptr<const MediaType> GetMediaType() const = 0;
    /// The next in decoding order; null at the end. Throws `FileCorruptedException`.
    virtual std::shared_ptr<EncodedSample> ReadSample() = 0;
    /// In the container's own numbering.
    virtual uint32_t GetStreamIndex() const = 0;
    /// Goes to the last key frame at or before `time`.
    virtual void Seek(Microseconds time) = 0;

    /// Whether `ReadSample` has ever met the end.
    bool HasEnded() const { return endOfStream; }

    std::shared_ptr<BaseMediaReader> reader;  ///< Kept for as long as any of its streams.

protected:
    bool endOfStream = false;
};

/// An opened file. An index counts the streams of one type, and is below their number.
class BaseMediaReader {
public:
    virtual ~BaseMediaReader() = default;

    /// 0 for a still.
    virtual Microseconds GetDuration() const = 0;
    virtual FrameRate GetFrameRate() const = 0;
    virtual uint64_t GetStreamCount(StreamType type) const = 0;
    /// Never null.
    virtual std::shared_ptr<const MediaType> GetMediaType(StreamType type,
                                                          uint64_t index) const = 0;
    /// A new and independent one; null for a still.
    virtual std::shared_ptr<BaseMediaStreamReader> CreateStreamReader(StreamType type,
                                                                      uint64_t index) const = 0;

    FrameSize GetFrameSize(StreamType type, uint64_t index) const {
        return GetMediaType(type, index)->frameSize;
    }

    MediaSubtype GetMediaSubtype(StreamType type, uint64_t index) const {
        return GetMediaType(type, index)->subtype;
    }
};

/// Turns a stream into images on the graphics device. One thread decodes; any may recycle.
class BaseMediaDecoder {
public:
    virtual ~BaseMediaDecoder() = default;

    /// Throws `ServiceUnavailableException` when the stream cannot be decoded.
    virtual void Open(std::shared_ptr<BaseMediaStreamReader> stream) = 0;
    /// For a decoder whose pixels come from the file as a whole, not from a stream of it.
    virtual void SetReader(const std::shared_ptr<BaseMediaReader>& /*reader*/) {}
    /// Takes effect at the next `Decode`.
    virtual void Seek(Microseconds time) = 0;
    /// The next picture in presentation order; null when this call made none, which is not the end
    /// by itself. Throws when the source is damaged or the device fails.
    virtual std::shared_ptr<AssetSample> Decode() = 0;
    /// Takes back a picture that is no longer shown.
    virtual void Recycle(std::shared_ptr<AssetSample> picture) = 0;

    /// Whether the last picture has been delivered.
    bool HasEnded() const { return ended; }

    bool keepPicturesOnGpu = false;  ///< Set before `Open`.

protected:
    bool ended = false;
};

/// Bytes that a file begins with; `kAnyByte` matches all.
using Signature = std::initializer_list<int16_t>;
inline constexpr int16_t kAnyByte = -1;

inline bool HasSignature(std::span<const uint8_t> head, Signature signature) {
    return head.size() >= signature.size() &&
           std::equal(
               signature.begin(), signature.end(), head.begin(),
               [](int16_t wanted, uint8_t byte) { return wanted == kAnyByte || wanted == byte; });
}

}  // namespace ZARN
