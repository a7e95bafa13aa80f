// A host that loads the library with dlopen, destroys its engine and unloads the library lives on,
// even where the library gave up work that later returns into it: the library goes with the engine
// unless such work may still run its code, and then stays until the process ends.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <unistd.h>

#include "support/child/child_process.h"
#include "support/failing_calls/failing_calls.h"
#include "support/recorder/recorder.h"

namespace ZARN {
namespace {

using namespace Testing;
using testing::ElementsAreArray;
namespace fs = std::filesystem;

struct Unloading {
    const char* name;
    bool stuckOpen;  ///< Whether the HEVC encoder's open waits until the host lets it return.
    bool removed;    ///< Whether the host loads the library by a relative link that it removes.
    std::vector<std::string> lines;
};

class UnloadingHost : public testing::TestWithParam<Unloading> {};

TEST_P(UnloadingHost, LivesOnAndFindsTheLibraryGoneUnlessWorkWasGivenUp) {
    const Unloading& unloading = GetParam();
    Record("in.mp4", {.faceEdge = 42, .frames = 6});
    std::string library = ZARN_LIBRARY;
    if (unloading.removed) {
        fs::create_symlink(library, "zarn.so");
        library = "./zarn.so";
    }
    std::vector<std::string> environment;
    if (unloading.stuckOpen) environment.push_back(PreloadOf(ZARN_STUCK_OPEN));
    ChildProcess host({.program = ZARN_UNLOADING_HOST,
                       .arguments = {library, unloading.removed ? "removed" : "kept"},
                       .environment = environment,
                       .output = STDOUT_FILENO});

    std::vector<std::string> lines;
    for (char line[64]; std::fgets(line, sizeof line, host.Output());) {
        lines.emplace_back(line, std::string_view(line).find('\n'));
    }
    EXPECT_THAT(lines, ElementsAreArray(unloading.lines));
    EXPECT_TRUE(host.Wait().succeeded);
    EXPECT_FALSE(fs::exists("zarn.so"));
}

INSTANTIATE_TEST_SUITE_P(
    Exports, UnloadingHost,
    testing::Values(
        Unloading{"Whole", false, false, {"outcome finished", "loaded no"}},
        Unloading{"GivenUp", true, false, {"outcome error 5", "loaded yes", "returned"}},
        // The loader knows a library by the name it was loaded by, whatever lies there since.
        Unloading{"GivenUpOnceRemoved", true, true, {"outcome error 5", "loaded yes", "returned"}}),
    [](const auto& unloading) { return std::string(unloading.param.name); });

}  // namespace
}  // namespace ZARN
