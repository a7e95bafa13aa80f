// What flows through a pipeline, and the two ends of a connection.
//
// Samples are pulled, never pushed. For each presentation time a receiver
//   1. hands its provider the image to draw into, if it has one (`SetSample`),
//   2. asks what happened up to that time (`GetState`), and
//   3. on `Changed` or `Moved`, takes the result (`GetSample`).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "pipeline/media_types.h"
#include "pipeline/object_state.h"

namespace ZARN {

struct MediaType;

enum class SampleKind : uint32_t { Image = 1, Encoded = 3 };

class AssetSample {
public:
    explicit AssetSample(SampleKind kind) : kind(kind) {}
    virtual ~AssetSample() = default;

    SampleKind GetKind() const { return kind; }

    Microseconds time{0};
    Microseconds duration{-1};  ///< -1 when none is given.
    bool endOfStream = false;   ///< Set on the last sample of a stream.

private:
    SampleKind kind;
};

class AssetProvider {
public:
    virtual ~AssetProvider() = default;

    /// The format of a compressed stream that is passed through; null for any other provider.
    virtual std::shared_ptr<const MediaType> GetMediaType() const { return nullptr; }

    /// Brings the provider up to `time` and reports what happened.
    virtual ObjectState GetState(Microseconds time) = 0;

    /// Names the sample to fill. Providers that make their own samples ignore it.
    virtual void SetSample(const std::shared_ptr<AssetSample>& /*sample*/) {}

    /// The current output.
    virtual std::shared_ptr<AssetSample> GetSample() = 0;
};

class AssetReceiver {
public:
    virtual ~AssetReceiver() = default;

    /// Replaces any earlier provider.
    virtual void Connect(std::shared_ptr<AssetProvider> source) { provider = std::move(source); }

protected:
    std::shared_ptr<AssetProvider> provider;
};

}  // namespace ZARN
