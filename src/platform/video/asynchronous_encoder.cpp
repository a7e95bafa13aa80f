#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/os/threads.h"
#include "platform/video/encoder_backends.h"

namespace ZARN::Platform {
namespace {

using Clock = StallWatch::Clock;

/// What the encoder's thread shares with its owner. The thread holds it too, so that a thread that
/// never comes back from the encoder can be let go.
struct Work {
    explicit Work(std::unique_ptr<VideoEncoder> encoder) : encoder(std::move(encoder)) {}

    void Run() {
        {
            const std::lock_guard lock(mutex);
            worker = CurrentThreadId();
        }
        EncoderEvent last = EncoderEvent::DrainComplete;
        try {
            EncodeAll();
        } catch (const std::exception&) {
            last = EncoderEvent::Error;
        }
        Change([&] {
            events.push_back(last);
            ended = true;
        });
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

    const std::unique_ptr<VideoEncoder> encoder;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint8_t> input;
    std::optional<int64_t> inputTime;  ///< Set while `input` holds a picture.
    std::deque<EncodedPicture> output;
    std::deque<EncoderEvent> events = {EncoderEvent::NeedInput};
    bool inputEnded = false;
    bool quit = false;
    bool ended = false;  ///< Once the thread has nothing more to do.
    ThreadId worker = 0;
    uint64_t calls = 0;  ///< Into the encoder, so far.
    std::optional<Clock::time_point> inCallSince;

private:
    /// Makes a call into the encoder that its owner can watch.
    template <typename Action>
    auto Call(Action action) {
        struct Watched {
            explicit Watched(Work& work) : work(work) {
                const std::lock_guard lock(work.mutex);
                ++work.calls;
                work.inCallSince = Clock::now();
            }
            ~Watched() {
                const std::lock_guard lock(work.mutex);
                work.inCallSince.reset();
            }
            Work& work;
        } watched(*this);
        return action();
    }

    void EncodeAll() {
        std::vector<uint8_t> picture;
        while (const std::optional<int64_t> time = AwaitInput(picture)) {
            while (!Call([&] { return encoder->ProcessInput(picture, *time); })) PassOnOutput();
            PassOnOutput();
        }
        Call([&] { encoder->EndOfStream(); });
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
        std::optional<EncodedPicture> picture = Call([&] { return encoder->ProcessOutput(); });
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
    explicit AsynchronousEncoder(std::unique_ptr<VideoEncoder> encoder)
        : libraryThreads(encoder->LibraryThreads()),
          work(std::make_shared<Work>(std::move(encoder))),
          thread([work = work] { work->Run(); }) {}

    ~AsynchronousEncoder() override {
        std::unique_lock lock(work->mutex);
        work->quit = true;
        work->changed.notify_all();
        while (!stuck && !work->ended) {
            work->changed.wait_for(lock, StallWatch::kBetweenLooks);
            stuck = !work->ended && IsStuck();
        }
        lock.unlock();
        // A stuck thread keeps the work, and the encoder in it, for as long as it waits.
        if (stuck) {
            thread.detach();
        } else {
            thread.join();
        }
    }

    const std::vector<uint8_t>& GetConfiguration() const override {
        return work->encoder->GetConfiguration();
    }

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
        if (stuck) return std::nullopt;
        work->changed.wait_for(lock, limit, [this] { return !work->events.empty(); });
        if (work->events.empty() && !work->ended && IsStuck()) {
            stuck = true;
            return EncoderEvent::Error;
        }
        return Work::TakeFirst(work->events);
    }

private:
    /// Whether the call into the encoder that is under way waits for ever. Only an encoder that
    /// names its library's threads can be seen to. With the work's mutex held.
    bool IsStuck() {
        if (libraryThreads.empty() || !work->inCallSince) return false;
        if (work->calls != watchedCall) {
            watchedCall = work->calls;
            std::vector<ThreadId> threads = libraryThreads;
            threads.push_back(work->worker);
            watch.Begin(std::move(threads), *work->inCallSince);
        }
        return watch.IsStuck();
    }

    const std::vector<ThreadId> libraryThreads;
    StallWatch watch;
    uint64_t watchedCall = 0;
    bool stuck = false;
    const std::shared_ptr<Work> work;
    std::thread thread;
};

}  // namespace

std::unique_ptr<VideoEncoder> MakeAsynchronous(std::unique_ptr<VideoEncoder> encoder) {
    return std::make_unique<AsynchronousEncoder>(std::move(encoder));
}

}  // namespace ZARN::Platform
