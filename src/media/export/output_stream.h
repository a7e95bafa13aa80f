// The receiving ends of an export. Each runs a thread that works step by step.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "media/export/media_encoder.h"
#include "pipeline/asset.h"
#include "pipeline/encoded_sample.h"
#include "pipeline/result_code.h"

namespace ZARN {

/// The session worker calls every public operation.
class BaseMediaOutputStream : public AssetReceiver {
public:
    /// Configures the stream writer, unless the stream has begun already. Throws
    /// `ServiceUnavailableException`.
    void Prepare();
    /// Starts or wakes the thread of a prepared stream.
    void Start();
    /// The thread waits once it has finished its step.
    void Pause();
    /// Joins the thread and ends the stream. Throws `ServiceUnavailableException` when the encoder
    /// cannot be stopped. One whose threads are given up meanwhile fails the stream (`onFailed`),
    /// as it would have while it ran.
    void Stop();

    /// Called by the thread, which then ends, when a step fails or throws; and by `Stop` when the
    /// encoder is given up.
    std::function<void(ResultCode)> onFailed;

protected:
    /// For the destructor of the class that implements `Step`.
    void Join();

private:
    enum class StreamState { Running, Paused, Stopped };

    [[nodiscard]] virtual bool Begin() = 0;
    [[nodiscard]] virtual CodecEnd End() = 0;
    virtual StepStatus Step() = 0;

    void Run();
    bool AwaitRunning();
    void SetState(StreamState next);

    bool begun = false;
    StreamState state = StreamState::Stopped;
    std::mutex lock;
    std::condition_variable wake;
    std::thread thread;
};

/// Lets an encoder pull pictures from the provider.
class MediaOutputStream final : public BaseMediaOutputStream {
public:
    explicit MediaOutputStream(std::unique_ptr<BaseMediaEncoder> encoder);
    ~MediaOutputStream() override { Join(); }

private:
    bool Begin() override { return encoder->Begin(); }
    CodecEnd End() override { return encoder->Finish(); }
    StepStatus Step() override { return encoder->EncodeNext(); }

    ObjectState RenderInto(const std::shared_ptr<AssetSample>& target);
    std::shared_ptr<AssetSample> GetSample();

    std::unique_ptr<BaseMediaEncoder> encoder;
};

/// Copies the provider's encoded sound as they are, in step with the encoded tracks.
class CompressedMediaOutputStream final : public BaseMediaOutputStream {
public:
    explicit CompressedMediaOutputStream(std::shared_ptr<BaseMediaStreamWriter> streamWriter);
    ~CompressedMediaOutputStream() override { Join(); }

private:
    bool Begin() override;
    CodecEnd End() override { return CodecEnd::Closed; }
    StepStatus Step() override;

    std::shared_ptr<BaseMediaStreamWriter> streamWriter;
    std::shared_ptr<EncodedSample> waiting;  ///< Taken, but its turn has not come.
};

}  // namespace ZARN
