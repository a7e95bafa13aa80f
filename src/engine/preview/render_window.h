#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/preview/presentation_clock.h"
#include "pipeline/image_sample.h"
#include "pipeline/media_target.h"
#include "pipeline/render.h"
#include "platform/window/window_surface.h"

namespace ZARN {

/// The preview: a thread that pulls a frame at the clock's time about every 30 ms and shows it in
/// the host's window. It reports the end, or a failure, once, and then draws no more.
///
/// Without a usable window it plays all the same, and shows nothing. After the end or a failure it
/// refuses to start again with `TargetUnavailable`, until it has been stopped.
class RenderWindow final : public BaseMediaTarget {
public:
    explicit RenderWindow(const std::shared_ptr<Render>& render);
    ~RenderWindow() override;

    /// Before the first `Start`.
    void Open(uint64_t window);

    ResultCode Start() override;
    ResultCode Pause() override;
    ResultCode Stop() override;

    bool SupportsCompressedStreams() const override { return false; }
    /// Throws `InvalidParameterException` for a compressed stream.
    std::shared_ptr<AssetReceiver> CreateInputStream(StreamType type, bool compressed) override;
    void RemoveInputStream(const std::shared_ptr<AssetReceiver>& receiver) override;

    void SetSourcePath(const std::u16string& /*path*/) override {}
    void SetDuration(Microseconds length) override { duration = length; }

    /// Makes the back buffer anew at the next frame, as a change of the window's size does too.
    void RequestResize() { resizeRequested = true; }
    /// Moves the clock only: sources never go back.
    ResultCode Seek(Microseconds position);

private:
    class WindowAssetReceiver;
    enum class State { Running, Paused, Stopped };

    void RenderThread();
    bool WaitForNextFrame();
    /// False when the media has ended.
    bool ShowFrame();
    void FitBackBuffer();
    void Present();

    std::weak_ptr<Render> render;
    std::optional<Platform::WindowSurface> surface;
    std::shared_ptr<ImageSample> backBuffer;
    Platform::GpuReadback readback;
    std::atomic<bool> resizeRequested = false;

    PresentationClock clock;
    std::atomic<Microseconds> duration = Microseconds(-1);

    std::mutex receiversLock;
    std::list<std::shared_ptr<WindowAssetReceiver>> receivers;

    std::mutex pauseLock;
    std::condition_variable pauseWake;
    State state = State::Stopped;
    bool playedOut = false;  ///< The render thread has ended by itself.
    std::thread renderThread;
};

}  // namespace ZARN
