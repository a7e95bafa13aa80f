// H.264 and HEVC encoders for 8-bit, progressive, limited-range BT.709 pictures.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/os/threads.h"
#include "platform/video/video_codec.h"

namespace ZARN::Platform {

class EncoderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// As the bitstream codes them: level 5.1 is 51 in H.264 and 153 in HEVC.
struct EncoderProfile {
    VideoCodec codec;
    uint32_t profile;
    uint32_t level;
};

inline constexpr uint32_t kH264MainProfile = 77;
inline constexpr uint32_t kHevcMainProfile = 1;

struct EncoderSettings {
    EncoderProfile profile;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rateNumerator = 0;
    uint32_t rateDenominator = 0;
    uint32_t bitRate = 0;  ///< The average, in bits per second.
    int bFrames = 3;       ///< At most this many in a row.
    int keyInterval = 60;  ///< In frames, at most.
};

/// One access unit, as NAL units that each follow a 32-bit length.
struct EncodedPicture {
    std::vector<uint8_t> data;
    int64_t time = 0;  ///< As it was given with the picture.
    bool isKey = false;
};

enum class EncoderEvent {
    NeedInput,      ///< `ProcessInput` or `EndOfStream` is due, once.
    HaveOutput,     ///< `ProcessOutput` has one more picture.
    DrainComplete,  ///< Every picture has been announced.
    Error,
};

/// Pictures go in in presentation order and come out in decoding order, some time later. One thread
/// at a time may use an encoder. Destroying it discards the pictures inside.
///
/// A synchronous encoder works inside these calls, and throws `EncoderError` from them. An
/// asynchronous one works on a thread of its own and says through events which call is due.
class VideoEncoder {
public:
    /// Whether `Create` takes these settings: the Main profile, a level from 5 on that allows the
    /// size and rate, and an even size.
    static bool Accepts(const EncoderSettings& settings);

    /// H.264 is synchronous, HEVC asynchronous. Throws `EncoderError`.
    static std::unique_ptr<VideoEncoder> Create(const EncoderSettings& settings);
    /// A synchronous encoder for either.
    static std::unique_ptr<VideoEncoder> CreateSynchronous(const EncoderSettings& settings);

    virtual ~VideoEncoder() = default;

    /// The payload of the `avcC` or `hvcC` atom.
    virtual const std::vector<uint8_t>& GetConfiguration() const = 0;

    /// Copies an NV12 picture without padding. Times rise, in any unit. False when the encoder has
    /// no room for it yet: take output, then offer it again.
    [[nodiscard]] virtual bool ProcessInput(std::span<const uint8_t> nv12, int64_t time) = 0;

    /// No more input follows; the pictures inside are to be completed.
    virtual void EndOfStream() = 0;

    /// Nothing when more input is needed or, after `EndOfStream`, when all has been taken.
    virtual std::optional<EncodedPicture> ProcessOutput() = 0;

    virtual bool IsAsynchronous() const { return false; }

    /// Waits up to `limit` for an asynchronous encoder's next event.
    virtual std::optional<EncoderEvent> NextEvent(std::chrono::milliseconds /*limit*/) {
        return std::nullopt;
    }

    /// The threads of its library's that a synchronous encoder's calls may wait on, all of them;
    /// nothing when it has none or cannot tell them all.
    virtual std::vector<ThreadId> LibraryThreads() const { return {}; }

    /// Discards the pictures inside and closes the encoder, which is then only destroyed. False
    /// when an asynchronous encoder's thread has been given up for lost, now or earlier: it then
    /// keeps what it holds until the process ends, and nothing waits for it again.
    [[nodiscard]] virtual bool Close() { return true; }
};

}  // namespace ZARN::Platform
