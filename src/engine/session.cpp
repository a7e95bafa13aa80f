/*
 * Turns the host's calls and the target's events into commands for one worker, which does the
 * builds, target operations and callbacks. Start, pause and stop swap the state before queueing,
 * so a repeated call queues nothing. A run number, raised by builds, teardowns and reported
 * failures, marks progress and finish events, and those with an old number are dropped. The first
 * failure of a run is kept and told to the host at most once, by its own command or by a teardown
 * that runs before it.
 */
#include "engine/session.h"

#include <utility>

#include "pipeline/exception.h"

namespace ZARN {
namespace {

/// Takes the callback by value because the host may destroy the session from inside it. For the
/// same reason this is the last thing that a command does.
template <typename Callback, typename... Arguments>
ResultCode CallHost(Callback callback, const Arguments&... arguments) {
    if (callback) callback(arguments...);
    return ResultCode::Success;
}

}  // namespace

EngineSession::EngineSession(std::unique_ptr<Pipeline> pipeline)
    : worker([this](ResultCode code) { ReportError(code); }), pipeline(std::move(pipeline)) {}

EngineSession::~EngineSession() {
    Shutdown();
}

void EngineSession::ApplyConfig(const Settings& snapshot) {
    // The settings travel by value and take effect in turn, so commands queued earlier still see
    // the old ones.
    worker.Append({[this, snapshot] { return DoApplyConfig(snapshot); }});
}

void EngineSession::Start() {
    const SessionState previous = state.exchange(SessionState::Running);
    if (previous == SessionState::Running) return;

    // One batch, so that a start that fails is never announced.
    worker.Append({previous == SessionState::Paused ? TargetCommand(&BaseMediaTarget::Start)
                                                    : [this] { return DoBuild(); },
                   [this] { return CallHost(settings.onStarted); }});
}

void EngineSession::Pause() {
    if (state.exchange(SessionState::Paused) == SessionState::Paused) return;
    worker.Append({TargetCommand(&BaseMediaTarget::Pause)});
}

void EngineSession::Stop() {
    if (state.exchange(SessionState::Stopped) == SessionState::Stopped) return;
    worker.Append({TargetCommand(&BaseMediaTarget::Stop)});
}

void EngineSession::Teardown() {
    state = SessionState::Stopped;
    worker.ReplacePending([this] { return DoTeardown(); });
}

void EngineSession::Shutdown() {
    Teardown();
    worker.Close();
}

void EngineSession::OnTargetProgress(RunId run, Microseconds position, Microseconds total) {
    worker.Append({[=, this] {
        // Checked when the command runs, not when it is queued: if run 3 queues progress and a
        // teardown then raises the number to 4, the host hears nothing of it.
        if (run != currentRun) return ResultCode::Success;
        return CallHost(settings.onProgressed, position, total);
    }});
}

void EngineSession::OnTargetFinished(RunId run) {
    worker.Append({[=, this] {
        if (run != currentRun) return ResultCode::Success;
        return CallHost(settings.onFinished);
    }});
}

void EngineSession::OnTargetFailed(ResultCode code) {
    ResultCode none = ResultCode::Success;
    // Only the first failure finds Success here and replaces it; later ones return without
    // queueing a command.
    if (!firstFailure.compare_exchange_strong(none, code)) return;
    worker.Append({[this] {
        if (BaseMediaTarget* target = pipeline->GetTarget()) target->Undo();
        return ReportFirstFailure();
    }});
}

ResultCode EngineSession::DoApplyConfig(const Settings& snapshot) {
    // Compared before the assignment, so that the orientation is read again only when its setting
    // has changed.
    const bool reload = snapshot.stabilization != settings.stabilization;
    settings = snapshot;
    if (reload) pipeline->SetStabilization(settings.stabilization);
    return ResultCode::Success;
}

ResultCode EngineSession::DoBuild() {
    const RunId run = ++currentRun;
    firstFailure = ResultCode::Success;
    failureReported = false;
    const PipelineEvents events{
        .onProgress = [=, this](auto... times) { OnTargetProgress(run, times...); },
        .onFinished = [=, this] { OnTargetFinished(run); },
        .onFailed = [this](ResultCode code) { OnTargetFailed(code); },
    };
    const ResultCode code =
        CatchAsCode([&] { return pipeline->BuildPipeline(settings, debugFlags, events); });
    // The batch reports a start that fails, which has undone itself: nothing that failed as it
    // did so is news to the host.
    if (Failed(code)) {
        failureReported = true;
        // Voids the progress and finish events that the failed run has already queued.
        ++currentRun;
    }
    return code;
}

ResultCode EngineSession::DoTeardown() {
    // Raised before the target stops, so that whatever it sends while stopping is already out of
    // date.
    ++currentRun;
    const ResultCode result = pipeline->DoTeardown();
    return Failed(result) ? result : ReportFirstFailure();
}

/// Succeeds as a command, since the host's requests behind it must still run.
ResultCode EngineSession::ReportFirstFailure() {
    // The flag is set only when there is a failure to tell, and tested in the same step, so a
    // second call stays silent.
    if (!Failed(firstFailure) || std::exchange(failureReported, true)) return ResultCode::Success;
    ++currentRun;
    return ReportError(firstFailure);
}

ResultCode EngineSession::ReportError(ResultCode code) const {
    return CallHost(settings.onError, code, std::string());
}

SessionCommand EngineSession::TargetCommand(ResultCode (BaseMediaTarget::*operation)()) {
    // The target is looked up when the command runs, because a build queued ahead of it may make a
    // new one.
    return [this, operation] {
        BaseMediaTarget* target = pipeline->GetTarget();
        return target ? (target->*operation)() : ResultCode::TargetUnavailable;
    };
}

}  // namespace ZARN
