// An HEVC export whose encoder's close is starved of the processor from its first moment, as for a
// host that exports at the lowest priority on a busy machine: the close is only slow, so the stop
// waits for it, however long it takes.

#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <unistd.h>

#include "support/child/child_process.h"
#include "support/failing_calls/failing_calls.h"
#include "support/playback/playback.h"
#include "support/recorder/recorder.h"

namespace ZARN {
namespace {

using namespace Testing;
using testing::ElementsAre;

constexpr int kFrames = 6;

TEST(StarvedClose, IsWaitedForAndLeavesTheWholeMovie) {
    Record("in.mp4", {.faceEdge = 42, .frames = kFrames});
    // The library of failing calls, never armed, puts the sanitizers' runtimes first.
    ChildProcess host({.program = ZARN_STARVED_CLOSE_HOST,
                       .environment = {FailingCallsPreload() + ":" + ZARN_STARVED_CLOSE},
                       .output = STDOUT_FILENO});
    // The destroy returned only after the close had, and the close lasted longer than the
    // encoder's watch takes to give up work that is stuck.
    EXPECT_THAT(host.Lines(std::chrono::minutes(4)),
                ElementsAre("outcome finished", "closes 1", "outlasted 1"));
    EXPECT_EQ(DecodeMovie("out.mp4").size(), size_t{kFrames});
}

TEST(StarvedClose, AtAnEarlyStopIsWaitedForAndLeavesWhatWasWritten) {
    // Without sound, the first progress is a picture's; long before the last.
    constexpr int kMany = 40;
    Record("in.mp4", {.faceEdge = 42, .frames = kMany, .aac = false});
    ChildProcess host({.program = ZARN_STARVED_CLOSE_HOST,
                       .arguments = {"early"},
                       .environment = {FailingCallsPreload() + ":" + ZARN_STARVED_CLOSE},
                       .output = STDOUT_FILENO});
    // No failure: a stop made early, whose close was only slow.
    EXPECT_THAT(host.Lines(std::chrono::minutes(4)), ElementsAre("closes 1", "outlasted 1"));
    const size_t frames = DecodeMovie("out.mp4").size();
    EXPECT_GT(frames, 0U);
    EXPECT_LT(frames, size_t{kMany});
}

}  // namespace
}  // namespace ZARN
