/*
 * Plays its inputs on a thread of its own: each turn has the connected providers draw into one
 * shared back buffer at the clock's time, then reads the buffer back and hands it to the window.
 * The control calls steer the thread through a state guarded by pauseLock, while receiversLock
 * guards the list of inputs. The loop ends on a stop, at the end of the media or on an exception;
 * a stop noticed while waiting goes unreported.
 */
#include "engine/preview/render_window.h"

#include <utility>

#include "pipeline/exception.h"

namespace ZARN {
namespace {

constexpr std::chrono::milliseconds kPauseBetweenFrames{30};
constexpr Platform::WindowSize kSizeWithoutWindow = {2, 1};

}  // namespace

class RenderWindow::WindowAssetReceiver final : public AssetReceiver {
public:
    AssetProvider* GetProvider() const { return provider.get(); }
};

RenderWindow::RenderWindow(const std::shared_ptr<Render>& render)
    : render(render),
      backBuffer(
          std::make_shared<ImageSample>(render, ImageCreateFlags::RenderTarget, "Render Window")),
      readback(render->GetDevice()) {}

RenderWindow::~RenderWindow() {
    Stop();
}

void RenderWindow::Open(uint64_t window) {
    surface.emplace(window);
}

ResultCode RenderWindow::Start() {
    const std::lock_guard lock(pauseLock);
    // Its sources cannot go back, so a thread that has played to the end or failed stays gone.
    if (playedOut) return ResultCode::TargetUnavailable;
    // Returns before the clock is touched, since starting a running clock would set it back to 0.
    if (state == State::Running) return ResultCode::Success;
    clock.Start();
    // The thread survives a pause, so a resume only wakes it. A new thread cannot read the state
    // before it is set below, as the lock is still held.
    if (!renderThread.joinable()) renderThread = std::thread([this] { RenderThread(); });
    state = State::Running;
    pauseWake.notify_all();
    return ResultCode::Success;
}

ResultCode RenderWindow::Pause() {
    const std::lock_guard lock(pauseLock);
    state = State::Paused;
    clock.Pause();
    return ResultCode::Success;
}

ResultCode RenderWindow::Stop() {
    {
        // Let go before the join: the render thread needs this lock to see the stop and end.
        const std::lock_guard lock(pauseLock);
        state = State::Stopped;
        playedOut = false;
    }
    pauseWake.notify_all();
    // A stop may come from a callback on the render thread, which cannot join itself.
    if (renderThread.joinable() && renderThread.get_id() != std::this_thread::get_id()) {
        renderThread.join();
    }
    clock.Stop();
    return ResultCode::Success;
}

std::shared_ptr<AssetReceiver> RenderWindow::CreateInputStream(StreamType /*type*/,
                                                               bool compressed) {
    if (compressed) throw InvalidParameterException(u"isCompressedStream", u"true");
    const std::lock_guard lock(receiversLock);
    return receivers.emplace_back(std::make_shared<WindowAssetReceiver>());
}

void RenderWindow::RemoveInputStream(const std::shared_ptr<AssetReceiver>& receiver) {
    const std::lock_guard lock(receiversLock);
    receivers.remove_if([&](const auto& held) { return held == receiver; });
}

ResultCode RenderWindow::Seek(Microseconds position) {
    clock.Seek(position);
    return ResultCode::Success;
}

void RenderWindow::RenderThread() {
    bool stopped = false;
    const ResultCode outcome = CatchAsCode([&] {
        while (ShowFrame()) {
            stopped = !WaitForNextFrame();
            if (stopped) return ResultCode::Success;
        }
        return ResultCode::Success;
    });
    if (stopped) return;
    {
        const std::lock_guard lock(pauseLock);
        // A stop that came during the last frame wins, so that the next start is not refused. Set
        // before the report, so that a start in answer to it already sees it.
        playedOut = state != State::Stopped;
    }
    if (Failed(outcome)) {
        ReportFailure(outcome);
    } else {
        ReportFinished();
    }
}

/// False when the window has been stopped.
bool RenderWindow::WaitForNextFrame() {
    std::unique_lock lock(pauseLock);
    // The first wait sets the pace and only a stop cuts it short; the second blocks for as long as
    // a pause lasts. Paused 10 ms in, the thread sits out the 30 ms and then sleeps until a start
    // or stop.
    pauseWake.wait_for(lock, kPauseBetweenFrames, [this] { return state == State::Stopped; });
    pauseWake.wait(lock, [this] { return state != State::Paused; });
    return state == State::Running;
}

bool RenderWindow::ShowFrame() {
    FitBackBuffer();
    bool drawn = false;
    bool ended = false;

    // Held for the whole frame, so once a receiver has been removed its provider is no longer
    // being drawn from.
    const std::lock_guard lock(receiversLock);
    for (const auto& receiver : receivers) {
        AssetProvider* provider = receiver->GetProvider();
        if (!provider) continue;
        provider->SetSample(backBuffer);
        const ObjectState news = provider->GetState(clock.GetTime());
        ended = ended || HasAny(news, ObjectState::Completed);
        if (!HasAny(news, ObjectState::Changed | ObjectState::Moved)) continue;

        const std::shared_ptr<AssetSample> sample = provider->GetSample();
        drawn = true;
        // The last frame may itself carry the end; it is still presented below before the loop
        // stops.
        ended = ended || (sample && sample->endOfStream);
    }
    if (drawn) {
        Present();
        ReportProgress(clock.GetTime(), duration);
    }
    return !ended;
}

void RenderWindow::FitBackBuffer() {
    // Without a window the providers still need a texture to draw into, so a tiny one stands in.
    const Platform::WindowSize size =
        (surface ? surface->GetSize() : std::nullopt).value_or(kSizeWithoutWindow);
    const bool fits =
        backBuffer->GetWidth() == size.width && backBuffer->GetHeight() == size.height;
    // The exchange comes first so that a request is used up even when the size has changed too;
    // otherwise the next frame would make the buffer again.
    if (resizeRequested.exchange(false) || !fits) {
        backBuffer->AttachResource({});
        backBuffer->CreateTexture2D(PixelFormat::Bgra8, size.width, size.height);
    }
}

void RenderWindow::Present() {
    if (!surface || render.expired()) return;
    readback.Start(backBuffer->GetResource());
    surface->Present(readback.Wait(), {backBuffer->GetWidth(), backBuffer->GetHeight()});
}

}  // namespace ZARN
