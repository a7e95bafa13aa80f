// The engine under a host that is impatient, or that is killed.

#include <csignal>
#include <filesystem>
#include <random>

#include <gmock/gmock.h>
#include <malloc.h>
#include <x265.h>

#include "api/export/exporter.h"
#include "support/playback/playback.h"
#include "support/process/host_process.h"
#include "support/recorder/recorder.h"

namespace ZARN {
namespace {

using namespace Testing;
namespace fs = std::filesystem;

struct Resources {
    ptrdiff_t threads = Entries("/proc/self/task");
    ptrdiff_t descriptors = Entries("/proc/self/fd");
    size_t heapBytes = HeapBytes();

    static size_t HeapBytes() {
        // x265 keeps one table for each quantiser that it has met. The engine must not free them,
        // since its host may be using x265 too.
        x265_cleanup();
        return mallinfo2().uordblks + mallinfo2().hblkhd;
    }

    static ptrdiff_t Entries(const char* folder) {
        return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    }
};

/// Stops after a random number of samples have been written, from none to all.
void ImpatientRound(uint32_t codec, std::mt19937& random) {
    Exporter host(codec);
    zarn_engine_start(host.engine);
    ASSERT_TRUE(host.steps.WaitFor("progress", static_cast<int>(random() % 3 * (random() % 7))));
    if (random() % 2) zarn_engine_pause(host.engine);
    if (random() % 2) zarn_engine_start(host.engine);
    if (random() % 2) zarn_engine_stop(host.engine);
    EXPECT_THAT(host.Stop(), testing::IsSubsetOf(kFinished));
    EXPECT_FALSE(fs::exists("out.mp4.tmp"));
}

TEST(Steadiness, NothingGrowsOverManyRoundsOfStartingAndStopping) {
    Record("in.mp4", {.faceEdge = 42});
    std::mt19937 random(1);
    for (uint32_t round = 0; round < 12; ++round) ImpatientRound(round % 3, random);

    const Resources before;
    for (uint32_t round = 0; round < 200; ++round) ImpatientRound(round % 3, random);
    const Resources after;
    EXPECT_LE(after.threads, before.threads);
    EXPECT_LE(after.descriptors, before.descriptors);
    // One frame's worth of a leak in each round would be 26 MiB. x265 loses a little itself.
    EXPECT_LT(after.heapBytes, before.heapBytes + (2 << 20));
}

TEST(Steadiness, AKilledExportLeavesTheOldMovieOrAPlayableNewOne) {
    Record("in.mp4", {.faceEdge = 42, .frames = 60});
    const Bytes recording = ReadFile("in.mp4");
    const Bytes oldMovie = {1, 2, 3};

    // At 100% the host stops the engine. The last round kills it as the movie takes its place.
    for (const int percent : {0, 50, 100, 101}) {
        WriteFile("out.mp4", oldMovie);
        HostProcess host({"export", "-r", "256x128", "in.mp4", "out.mp4"});
        host.AwaitProgress(std::min(percent, 100));
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (percent > 100 && fs::exists("out.mp4.tmp")) {
            ASSERT_LT(std::chrono::steady_clock::now(), limit);
        }
        host.Signal(SIGKILL);
        host.Wait();

        EXPECT_TRUE(ReadFile("in.mp4") == recording);
        EXPECT_TRUE(ReadFile("out.mp4") == oldMovie || DecodeMovie("out.mp4").size() == 60)
            << percent;
    }
}

}  // namespace
}  // namespace ZARN
