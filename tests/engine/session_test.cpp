/*
 * Checks that a session carries out its host's commands and delivers its callbacks in order on a
 * single thread of its own. TracedPipeline stands in for the real pipeline and writes each call to
 * a Trace, and the fixture's callbacks write to the same log, so their relative order can be
 * compared. Tests raise pipeline events through the handlers saved at the last build, and the
 * duringBuild hook lets them act while the session is busy. Waiting for a logged event is how they
 * keep step with the session's thread.
 */
#include "engine/session.h"

#include <set>
#include <thread>
#include <utility>

#include <gmock/gmock.h>

#include "pipeline/exception.h"
#include "support/event_log.h"

namespace ZARN {
namespace {

using testing::ElementsAre;
using Testing::EventLog;
using namespace std::chrono_literals;

/// What the session did to its pipeline and told its host.
struct Trace {
    // Returns Success so that pipeline methods can log and answer in one statement. The set of
    // threads has no lock of its own here, so it should be read once the session has ended.
    ResultCode Note(const std::string& event) {
        threads.insert(std::this_thread::get_id());
        log.Add(event);
        return ResultCode::Success;
    }

    EventLog log;
    std::set<std::thread::id> threads;
    PipelineEvents events;  ///< Of the last build.
    std::function<ResultCode()> duringBuild = [] { return ResultCode::Success; };
};

// Serves as its own media target. The base is private, so the conversion has to happen inside the
// class, in GetTarget.
class TracedPipeline final : public Pipeline, private BaseMediaTarget {
public:
    explicit TracedPipeline(Trace& trace) : trace(trace) {}

    ResultCode BuildPipeline(const Settings& settings, uint32_t,
                             const PipelineEvents& events) override {
        // Saved before the hook runs, so that duringBuild can already raise events.
        trace.events = events;
        trace.Note("build " + std::to_string(settings.width));
        const ResultCode result = trace.duringBuild();
        // A failed build leaves no target and nothing to tear down.
        built = !Failed(result);
        return result;
    }
    ResultCode DoTeardown() override {
        // Clearing the flag along with the test keeps a repeated teardown out of the log.
        return std::exchange(built, false) ? trace.Note("teardown") : ResultCode::Success;
    }
    void SetStabilization(uint32_t flags) override {
        trace.Note("stabilise " + std::to_string(flags));
    }
    BaseMediaTarget* GetTarget() override {
        return built ? static_cast<BaseMediaTarget*>(this) : nullptr;
    }

private:
    ResultCode Start() override { return trace.Note("resume"); }
    ResultCode Pause() override { return trace.Note("pause"); }
    ResultCode Stop() override { return trace.Note("stop"); }
    bool SupportsCompressedStreams() const override { return false; }
    std::shared_ptr<AssetReceiver> CreateInputStream(StreamType, bool) override { return {}; }
    void RemoveInputStream(const std::shared_ptr<AssetReceiver>&) override {}
    void SetSourcePath(const std::u16string&) override {}
    void SetDuration(Microseconds) override {}

    Trace& trace;
    bool built = false;
};

class SessionTest : public testing::Test {
protected:
    SessionTest() {
        settings.onStarted = [this] { trace.Note("started"); };
        settings.onFinished = [this] { trace.Note("finished"); };
        settings.onProgressed = [this](Microseconds position, Microseconds total) {
            trace.Note(std::to_string(position.count()) + " of " + std::to_string(total.count()));
        };
        settings.onError = [this](ResultCode code, const std::string&) {
            trace.Note("error " + std::to_string(static_cast<uint32_t>(code)));
        };
        NewSession();
    }

    void NewSession() {
        session = std::make_unique<EngineSession>(std::make_unique<TracedPipeline>(trace));
    }

    void Start() {
        session->ApplyConfig(settings);
        session->Start();
    }

    // Declared before the session and so destroyed after it, because the teardown at the end still
    // writes here.
    Trace trace;
    Settings settings;
    std::unique_ptr<Session> session;
};

TEST_F(SessionTest, RunsCommandsAndCallbacksInOrderOnOneThread) {
    Start();
    ASSERT_TRUE(trace.log.WaitFor("started"));
    // Raised on the test's thread, yet the callback has to run on the session's.
    trace.events.onProgress(3us, 9us);
    session->Pause();
    // A second Pause must leave no trace, and neither must the repeated Start further down.
    session->Pause();
    // While paused, a new stabilisation setting reaches the existing pipeline, which then resumes
    // instead of being built again.
    settings.stabilization = 6;
    Start();
    session->Start();
    trace.events.onFinished();
    session->Stop();
    ASSERT_TRUE(trace.log.WaitFor("stop"));
    // Waits for the teardown, after which the log and the set of threads no longer change.
    session.reset();

    EXPECT_THAT(trace.log.Events(),
                ElementsAre("build 0", "started", "3 of 9", "pause", "stabilise 6", "resume",
                            "started", "finished", "stop", "teardown"));
    EXPECT_THAT(trace.threads, ElementsAre(testing::Ne(std::this_thread::get_id())));
}

TEST_F(SessionTest, WorksFromASnapshotOfTheSettings) {
    settings.width = 640;
    session->ApplyConfig(settings);
    // This clears the callbacks as well, yet the session still has to report its start through its
    // own copy.
    settings = {};
    session->Start();
    ASSERT_TRUE(trace.log.WaitFor("started"));
    EXPECT_THAT(trace.log.Events(), ElementsAre("build 640", "started"));
}

TEST_F(SessionTest, AFailedCommandEndsItsBatchAndIsReportedOnce) {
    trace.duringBuild = [] { return ResultCode::EmptyTimeRange; };
    Start();
    // The failure drops the rest of the batch, so no start is reported. The Pause that follows
    // finds nothing built and gives error 14.
    ASSERT_TRUE(trace.log.WaitFor("error 15"));
    session->Pause();
    ASSERT_TRUE(trace.log.WaitFor("error 14"));
    session.reset();
    EXPECT_THAT(trace.log.Events(), ElementsAre("build 0", "error 15", "error 14"));
}

TEST_F(SessionTest, AStartThatFailsIsReportedOnceWhateverFailedAsItUndidItself) {
    trace.duringBuild = [this] {
        // The same failure arrives twice, as an event and as the build's result, and must be
        // reported once.
        trace.events.onFailed(ResultCode::ServiceUnavailable);
        return ResultCode::ServiceUnavailable;
    };
    Start();
    ASSERT_TRUE(trace.log.WaitFor("error 5"));
    session->Pause();  // Queued behind whatever the failure queued.
    ASSERT_TRUE(trace.log.WaitFor("error 14"));
    EXPECT_THAT(trace.log.Events(), ElementsAre("build 0", "error 5", "error 14"));
}

TEST_F(SessionTest, AnExceptionIsReportedAsItsCode) {
    trace.duringBuild = []() -> ResultCode { throw InvalidShaderException(u"standard"); };
    Start();
    EXPECT_TRUE(trace.log.WaitFor("error 32768"));
}

TEST_F(SessionTest, APipelineThatFailedIsHeardNoMoreButStillObeys) {
    Start();
    ASSERT_TRUE(trace.log.WaitFor("started"));
    trace.events.onFailed(ResultCode::FileCorrupted);
    // After its first failure, further events from this pipeline are ignored, but commands such as
    // Pause still reach it.
    trace.events.onFailed(ResultCode::TargetUnavailable);
    trace.events.onFinished();
    session->Pause();
    ASSERT_TRUE(trace.log.WaitFor("pause"));
    EXPECT_THAT(trace.log.Events(), ElementsAre("build 0", "started", "error 3", "pause"));
}

TEST_F(SessionTest, TeardownDropsWaitingCommandsAndLateNewsOfTheOldPipeline) {
    EventLog gate;
    // Holds the session's thread inside the build, so the commands below pile up before any of
    // them can run. The second build passes at once because the gate is already open.
    trace.duringBuild = [&] {
        EXPECT_TRUE(gate.WaitFor("open"));
        return ResultCode::Success;
    };
    Start();
    ASSERT_TRUE(trace.log.WaitFor("build 0"));
    session->Pause();
    session->Teardown();
    Start();
    // These are still the first pipeline's handlers. Its news is due after the teardown, so it
    // must be dropped, as must the waiting Pause.
    trace.events.onFinished();
    session->Stop();
    gate.Add("open");
    ASSERT_TRUE(trace.log.WaitFor("stop"));
    EXPECT_THAT(trace.log.Events(),
                ElementsAre("build 0", "started", "teardown", "build 0", "started", "stop"));
}

TEST_F(SessionTest, AFailureThatAStopOvertakesIsStillReported) {
    trace.duringBuild = [this] {
        trace.events.onFailed(ResultCode::FileCorrupted);
        // The teardown is requested before the failure has been delivered. Unlike other late news,
        // an error must still come through.
        session->Teardown();
        return ResultCode::Success;
    };
    Start();
    ASSERT_TRUE(trace.log.WaitFor("error 3"));
    session->Shutdown();
    EXPECT_THAT(trace.log.Events(), ElementsAre("build 0", "started", "teardown", "error 3"));
}

TEST_F(SessionTest, DestroyedFromACallbackItTearsDownFirstAndThenFallsSilent) {
    trace.duringBuild = [this] {
        trace.events.onFinished();
        trace.events.onProgress(1us, 1us);
        return ResultCode::Success;
    };
    settings.onFinished = [this] {
        // Runs on the session's own thread, which cannot wait for itself to end. The teardown must
        // nevertheless be complete when reset returns, and the progress queued above must never be
        // delivered.
        session.reset();
        trace.log.Add("destroyed");
    };
    Start();
    ASSERT_TRUE(trace.log.WaitFor("destroyed"));
    EXPECT_THAT(trace.log.Events(), ElementsAre("build 0", "started", "teardown", "destroyed"));
}

// Makes no expectations: it passes if no round crashes or hangs. The remainders vary the mix of
// commands, and each fifth round shuts down a session that was never started.
TEST_F(SessionTest, SurvivesRequestsFromHostAndCallbacksAtAnyMoment) {
    for (int round = 0; round < 200; ++round) {
        NewSession();
        // Captures the pointer now, so the callback need not read the session member that the
        // test's thread replaces.
        settings.onStarted = [round, raw = session.get()] {
            round % 2 ? raw->Teardown() : raw->Pause();
        };
        for (int i = 0; i < round % 5; ++i) {
            Start();
            if (round % 3) session->Pause();
            if (i % 2) session->Teardown();
        }
        session->Shutdown();
    }
}

}  // namespace
}  // namespace ZARN
