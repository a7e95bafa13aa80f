#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/command_thread.h"
#include "engine/pipeline.h"
#include "engine/settings.h"

namespace ZARN {

/// What the host last asked for: it changes when a command is queued, not when it has run.
enum class SessionState : uint32_t { Stopped = 0, Paused = 1, Running = 2 };

/// The host's side of an engine. Every operation but `Shutdown` only queues work and returns, and
/// any of them may be called from a callback. Failures arrive later, through `Settings::onError`.
class Session {
public:
    virtual ~Session() = default;

    /// Takes a snapshot of `settings` for the commands that follow.
    virtual void ApplyConfig(const Settings& settings) = 0;
    virtual void SetDebugFlags(uint32_t flags) = 0;
    virtual SessionState GetState() const = 0;

    /// Builds the pipeline or, after a pause, resumes it; then calls `onStarted`.
    virtual void Start() = 0;
    virtual void Pause() = 0;
    /// Stops the target and keeps the pipeline.
    virtual void Stop() = 0;
    /// Drops the commands that have not begun, stops the target and releases the pipeline.
    virtual void Teardown() = 0;

    /// Tears down and waits for that. No callback starts afterwards, and the other operations do
    /// nothing. The destructor does the same.
    virtual void Shutdown() = 0;
};

/// Runs a pipeline's commands and all of the host's callbacks, in order, on one worker thread.
class EngineSession final : public Session {
public:
    explicit EngineSession(std::unique_ptr<Pipeline> pipeline);
    ~EngineSession() override;

    void ApplyConfig(const Settings& snapshot) override;
    void SetDebugFlags(uint32_t flags) override { debugFlags = flags; }
    SessionState GetState() const override { return state; }
    void Start() override;
    void Pause() override;
    void Stop() override;
    void Teardown() override;
    void Shutdown() override;

private:
    /// Numbers the pipelines that this session builds. What one of them reports after its teardown
    /// or its first failure is dropped, so the host never takes it for news of the next.
    using RunId = uint64_t;

    // Called by the pipeline's threads.
    void OnTargetProgress(RunId run, Microseconds position, Microseconds total);
    void OnTargetFinished(RunId run);
    void OnTargetFailed(ResultCode code);

    // Called on the worker.
    ResultCode DoApplyConfig(const Settings& snapshot);
    ResultCode DoBuild();
    ResultCode DoTeardown();
    ResultCode ReportFirstFailure();
    ResultCode ReportError(ResultCode code) const;

    SessionCommand TargetCommand(ResultCode (BaseMediaTarget::*operation)());

    std::atomic<SessionState> state = SessionState::Stopped;
    std::atomic<uint32_t> debugFlags = 0;
    /// Of the running pipeline. Kept outside the queue, so that a teardown cannot drop it.
    std::atomic<ResultCode> firstFailure = ResultCode::Success;

    // Worker only.
    Settings settings;
    RunId currentRun = 0;
    bool failureReported = false;

    // The pipeline's threads append to `worker` until the pipeline is gone.
    CommandThread worker;
    std::unique_ptr<Pipeline> pipeline;
};

}  // namespace ZARN
