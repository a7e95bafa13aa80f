/*
 * Checks the preview's clock and how its window ends a run that yields no picture. The clock test
 * relies on differences far larger than its own running time. The window test connects a source
 * that is already completed, then waits for callbacks recorded in an event log.
 */
#include "engine/preview/render_window.h"

#include <gmock/gmock.h>

#include "pipeline/exception.h"
#include "support/drawing/drawing.h"
#include "support/event_log.h"

namespace ZARN {
namespace {

using namespace std::chrono_literals;

TEST(PresentationClock, StandsStillWhilePausedAndResumesFromThere) {
    PresentationClock clock;
    // An hour is far more than the test takes, so a later reading below it proves that Stop went
    // back to zero.
    clock.Seek(1h);
    clock.Pause();
    const Microseconds paused = clock.GetTime();
    EXPECT_GE(paused, 1h);
    EXPECT_EQ(clock.GetTime(), paused);
    clock.Start();
    EXPECT_GE(clock.GetTime(), paused);

    clock.Stop();
    EXPECT_EQ(clock.GetTime(), 0s);
    clock.Start();
    EXPECT_LT(clock.GetTime(), 1h);
}

TEST(RenderWindow, ReportsAnEndThatComesWithoutAPictureOncePerRunAndThenRefusesToStart) {
    Testing::EventLog log;
    const auto render = std::make_shared<Render>();
    RenderWindow window(render);
    window.onProgress = [&](Microseconds, Microseconds) { log.Add("progress"); };
    window.onFinished = [&] { log.Add("finished"); };
    EXPECT_THROW(window.CreateInputStream(StreamType::Audio, true), InvalidParameterException);

    const auto source = std::make_shared<Testing::FixedSource>();
    source->state = ObjectState::Completed;
    window.CreateInputStream(StreamType::Video, false)->Connect(source);
    for (int run = 1; run <= 2; ++run) {
        window.Start();
        ASSERT_TRUE(log.WaitFor("finished", run));
        window.Pause();
        // After the end, Start is refused until Stop has been called, which is what lets the
        // second run begin.
        EXPECT_EQ(window.Start(), ResultCode::TargetUnavailable);
        window.Stop();
    }
    // The missing progress events matter as well: without a picture there is no progress to
    // report.
    EXPECT_THAT(log.Events(), testing::ElementsAre("finished", "finished"));
}

}  // namespace
}  // namespace ZARN
