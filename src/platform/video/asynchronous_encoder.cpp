#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/video/encoder_backends.h"

namespace ZARN::Platform {
namespace {

/// One picture waits while another is encoded, so that caller and encoder overlap.
class AsynchronousEncoder final : public VideoEncoder {
public:
    explicit AsynchronousEncoder(std::unique_ptr<VideoEncoder> encoder)
        : encoder(std::move(encoder)), thread([this] { Run(); }) {}

    ~AsynchronousEncoder() override {
        Change([this] { quit = true; });
        thread.join();
    }

    const std::vector<uint8_t>& GetConfiguration() const override {
        return encoder->GetConfiguration();
    }

    bool ProcessInput(std::span<const uint8_t> nv12, int64_t time) override {
        const std::lock_guard lock(mutex);
        if (inputTime) return false;
        input.assign(nv12.begin(), nv12.end());
        inputTime = time;
        changed.notify_all();
        return true;
    }

    void EndOfStream() override {
        Change([this] { ended = true; });
    }

    std::optional<EncodedPicture> ProcessOutput() override {
        const std::lock_guard lock(mutex);
        return TakeFirst(output);
    }

    bool IsAsynchronous() const override { return true; }

    std::optional<EncoderEvent> NextEvent(std::chrono::milliseconds limit) override {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, limit, [this] { return !events.empty(); });
        return TakeFirst(events);
    }

private:
    template <typename Item>
    static std::optional<Item> TakeFirst(std::deque<Item>& queue) {
        if (queue.empty()) return std::nullopt;
        std::optional<Item> item = std::move(queue.front());
        queue.pop_front();
        return item;
    }

    template <typename Action>
    void Change(Action action) {
        const std::lock_guard lock(mutex);
        action();
        changed.notify_all();
    }

    void Run() {
        EncoderEvent last = EncoderEvent::DrainComplete;
        try {
            EncodeAll();
        } catch (const std::exception&) {
            last = EncoderEvent::Error;
        }
        Change([&] { events.push_back(last); });
    }

    void EncodeAll() {
        std::vector<uint8_t> picture;
        while (const std::optional<int64_t> time = AwaitInput(picture)) {
            while (!encoder->ProcessInput(picture, *time)) PassOnOutput();
            PassOnOutput();
        }
        encoder->EndOfStream();
        while (!Quitting() && PassOnOutput()) {
        }
    }

    /// Nothing at the end of the input, or when the encoder is being destroyed.
    std::optional<int64_t> AwaitInput(std::vector<uint8_t>& picture) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return inputTime || ended || quit; });
        if (quit || !inputTime) return std::nullopt;
        picture.swap(input);
        if (!ended) events.push_back(EncoderEvent::NeedInput);
        changed.notify_all();
        return std::exchange(inputTime, std::nullopt);
    }

    bool PassOnOutput() {
        std::optional<EncodedPicture> picture = encoder->ProcessOutput();
        if (!picture) return false;
        Change([&] {
            output.push_back(std::move(*picture));
            events.push_back(EncoderEvent::HaveOutput);
        });
        return true;
    }

    bool Quitting() {
        const std::lock_guard lock(mutex);
        return quit;
    }

    const std::unique_ptr<VideoEncoder> encoder;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint8_t> input;
    std::optional<int64_t> inputTime;  ///< Set while `input` holds a picture.
    std::deque<EncodedPicture> output;
    std::deque<EncoderEvent> events = {EncoderEvent::NeedInput};
    bool ended = false;
    bool quit = false;

    std::thread thread;
};

}  // namespace

std::unique_ptr<VideoEncoder> MakeAsynchronous(std::unique_ptr<VideoEncoder> encoder) {
    return std::make_unique<AsynchronousEncoder>(std::move(encoder));
}

}  // namespace ZARN::Platform
