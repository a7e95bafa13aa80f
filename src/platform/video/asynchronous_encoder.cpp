#include <chrono>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/os/threads.h"
#include "platform/video/encoder_backends.h"

namespace ZARN::Platform {
namespace {

/// What the encoder's thread shares with its owner, under `mutex`. The thread holds it too, so that
/// a thread that never comes back from the encoder can be let go.
struct Work : WatchedThread::State {
    /// Opens the encoder, encodes until the input ends or the owner quits, and closes it. Every
    /// call into the encoder comes from this thread, so that when the encoder lacks a thread of its
    /// library's and waits for it, that wait is watched, be it to encode or to close.
    void Run(const EncoderFactory& open) {
        try {
            std::unique_ptr<VideoEncoder> opened = open();
            Change([&] {
                configuration = opened->GetConfiguration();
                libraryThreads = opened->LibraryThreads();
                encoder = std::move(opened);
                opening = false;
            });
        } catch (...) {
            Change([this] { opening = false; });
            throw;
        }

        EncoderEvent last = EncoderEvent::DrainComplete;
        try {
            EncodeAll();
        } catch (const std::exception&) {
            last = EncoderEvent::Error;
        }
        Change([&] { events.push_back(last); });
        Watched([this] { encoder.reset(); });
    }

    template <typename Action>
    void Change(Action action) {
        const std::lock_guard lock(mutex);
        action();
        changed.notify_all();
    }

    template <typename Item>
    static std::optional<Item> TakeFirst(std::deque<Item>& queue) {
        if (queue.empty()) return std::nullopt;
        std::optional<Item> item = std::move(queue.front());
        queue.pop_front();
        return item;
    }

    /// Set as `opening` ends; then only the encoder goes, as it closes.
    std::unique_ptr<VideoEncoder> encoder;
    std::vector<uint8_t> configuration;
    std::vector<ThreadId> libraryThreads;

    bool opening = true;
    std::vector<uint8_t> input;
    std::optional<int64_t> inputTime;  ///< Set while `input` holds a picture.
    std::deque<EncodedPicture> output;
    std::deque<EncoderEvent> events = {EncoderEvent::NeedInput};
    bool inputEnded = false;
    bool quit = false;

private:
    void EncodeAll() {
        std::vector<uint8_t> picture;
        while (const std::optional<int64_t> time = AwaitInput(picture)) {
            while (!Watched([&] { return encoder->ProcessInput(picture, *time); })) PassOnOutput();
            PassOnOutput();
        }
        Watched([&] { encoder->EndOfStream(); });
        while (!Quitting() && PassOnOutput()) {
        }
    }

    /// Nothing at the end of the input, or when the encoder is being destroyed.
    std::optional<int64_t> AwaitInput(std::vector<uint8_t>& picture) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return inputTime || inputEnded || quit; });
        if (quit || !inputTime) return std::nullopt;
        picture.swap(input);
        if (!inputEnded) events.push_back(EncoderEvent::NeedInput);
        changed.notify_all();
        return std::exchange(inputTime, std::nullopt);
    }

    bool PassOnOutput() {
        std::optional<EncodedPicture> picture = Watched([&] { return encoder->ProcessOutput(); });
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
};

/// One picture waits while another is encoded, so that caller and encoder overlap.
class AsynchronousEncoder final : public VideoEncoder {
public:
    explicit AsynchronousEncoder(EncoderFactory open)
        : work(std::make_shared<Work>()),
          thread(
              work, [&work = *work, open = std::move(open)] { work.Run(open); },
              [this](const WatchedThread::Call& call) { return IsStuck(call); }) {
        std::unique_lock lock(work->mutex);
        // An open that never ends is let go by the open itself.
        work->changed.wait(lock, [this] { return !work->opening; });
        if (work->encoder) return;
        lock.unlock();
        thread.Join();  // Throws what kept the encoder from opening.
        throw EncoderError("the encoder is not open");
    }

    /// Then the thread is joined, or let go with the work if it is stuck, unless `Close` has done
    /// so.
    ~AsynchronousEncoder() override {
        work->Change([this] { work->quit = true; });
    }

    bool Close() override {
        work->Change([this] { work->quit = true; });
        try {
            return thread.Join();
        } catch (...) {  // The work failed, and has ended.
            return true;
        }
    }

    const std::vector<uint8_t>& GetConfiguration() const override { return work->configuration; }

    bool ProcessInput(std::span<const uint8_t> nv12, int64_t time) override {
        const std::lock_guard lock(work->mutex);
        if (work->inputTime) return false;
        work->input.assign(nv12.begin(), nv12.end());
        work->inputTime = time;
        work->changed.notify_all();
        return true;
    }

    void EndOfStream() override {
        work->Change([this] { work->inputEnded = true; });
    }

    std::optional<EncodedPicture> ProcessOutput() override {
        const std::lock_guard lock(work->mutex);
        return Work::TakeFirst(work->output);
    }

    bool IsAsynchronous() const override { return true; }

    std::optional<EncoderEvent> NextEvent(std::chrono::milliseconds limit) override {
        std::unique_lock lock(work->mutex);
        if (thread.GivenUp()) return std::nullopt;
        if (!thread.Wait(lock, limit, [this] { return !work->events.empty(); })) {
            return EncoderEvent::Error;
        }
        return Work::TakeFirst(work->events);
    }

private:
    /// Whether the call into the encoder that is under way waits for ever: whether the thread that
    /// makes it, and its library's, are still. Only an encoder that names its library's threads can
    /// be seen to. As the encoder closes, its library's threads end, and the closing thread either
    /// works, however slowly, or, when one of them never began, polls a clock for its sign.
    bool IsStuck(const WatchedThread::Call& call) {
        if (work->libraryThreads.empty()) return false;
        if (call.number != watchedCall) {
            watchedCall = call.number;
            std::vector<ThreadId> threads = work->libraryThreads;
            threads.push_back(call.thread);
            watch.Begin(std::move(threads), call.since);
        }
        return watch.IsStuck();
    }

    StallWatch watch;
    uint64_t watchedCall = 0;
    const std::shared_ptr<Work> work;
    WatchedThread thread;
};

}  // namespace

std::unique_ptr<VideoEncoder> MakeAsynchronous(EncoderFactory open) {
    return std::make_unique<AsynchronousEncoder>(std::move(open));
}

}  // namespace ZARN::Platform
