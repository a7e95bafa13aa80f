// Every thread that an export's start creates, refused in turn as on a system at its limit of
// threads: the host hears of it at once, nothing is left beside the target, and another engine
// exports to that target straight away.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/failing_calls/failing_calls.h"
#include "support/playback/playback.h"
#include "support/recorder/recorder.h"
#include "zarn/zarn.h"

extern char** environ;

namespace ZARN {
namespace {

using namespace Testing;
using testing::AnyOf;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
namespace fs = std::filesystem;

constexpr int kFrames = 6;
const Bytes kOldTarget = {'o', 'l', 'd'};

/// The start host, run in a folder of its own with the library of failing calls preloaded.
class StartHost {
public:
    StartHost(const fs::path& folder, uint32_t codec, uint32_t audio, const std::string& spec) {
        std::vector<std::string> arguments = {ZARN_START_HOST, std::to_string(codec),
                                              std::to_string(audio), spec};
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);

        std::vector<std::string> variables = {"LD_PRELOAD=" + FailingCallsPreload(), LeakOptions()};
        for (char** variable = environ; *variable; ++variable) {
            const std::string_view name = *variable;
            if (!name.starts_with("LD_PRELOAD=") && !name.starts_with("LSAN_OPTIONS=")) {
                variables.emplace_back(name);
            }
        }
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);

        int ends[2];
        EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        EXPECT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        output = ends[0];
    }

    ~StartHost() {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        close(output);
    }

    StartHost(const StartHost&) = delete;
    StartHost& operator=(const StartHost&) = delete;

    /// What it printed, one line each, once it has ended; "hangs" last if it has not ended within
    /// a limit that only a hang exceeds, "fails" if it ended otherwise than by returning 0.
    std::vector<std::string> Lines() {
        std::string text;
        char buffer[4096];
        pollfd ready{output, POLLIN, 0};
        ssize_t size = 0;
        while (poll(&ready, 1, 120'000) == 1 && (size = read(output, buffer, sizeof buffer)) > 0) {
            text.append(buffer, size);
        }
        std::vector<std::string> lines;
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);) lines.push_back(line);
        if (size != 0) {
            lines.emplace_back("hangs");
            return lines;
        }
        int status = 0;
        waitpid(std::exchange(child, 0), &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) lines.emplace_back("fails");
        return lines;
    }

private:
    /// When one of its threads cannot be started, x264 fails to open without freeing what it had
    /// allocated so far. That is not the engine's to free, nor what this sweep is about.
    static std::string LeakOptions() {
        const fs::path suppressions = fs::absolute("x264_leaks.supp");
        std::ofstream(suppressions) << "leak:libx264.so\n";
        const char* inherited = std::getenv("LSAN_OPTIONS");
        return std::string("LSAN_OPTIONS=") + (inherited ? std::string(inherited) + ":" : "") +
               "suppressions=" + suppressions.string();
    }

    pid_t child = 0;
    int output = -1;
};

/// The lines that begin with `label`, without it.
std::vector<std::string> Labelled(const std::vector<std::string>& lines, const std::string& label) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.starts_with(label + " ")) found.push_back(line.substr(label.size() + 1));
        if (line == label) found.emplace_back();
    }
    return found;
}

std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
}

struct Mode {
    const char* name;
    uint32_t codec;
    uint32_t audio;
};

class RefusedThread : public testing::TestWithParam<Mode> {
protected:
    RefusedThread() { Record("in.mp4", {.faceEdge = 42, .frames = kFrames, .spatialPcm = true}); }

    /// A folder with the recording and an old target, for one run of the host.
    fs::path Folder(const std::string& name) const {
        const fs::path folder = fs::path(GetParam().name) / name;
        fs::create_directories(folder);
        fs::copy_file("in.mp4", folder / "in.mp4");
        WriteFile(folder / "out.mp4", kOldTarget);
        return folder;
    }

    std::vector<std::string> Run(const fs::path& folder, const std::string& spec) const {
        return StartHost(folder, GetParam().codec, GetParam().audio, spec).Lines();
    }
};

TEST_P(RefusedThread, EndsTheStartWithAnErrorAndLeavesNothing) {
    const std::vector<std::string> counted = Run(Folder("counted"), "thread 0 count");
    ASSERT_THAT(Labelled(counted, "first"), ElementsAre("finished"));
    const std::vector<std::string> threads = Labelled(counted, "threads");
    ASSERT_EQ(threads.size(), 1U);
    const int count = std::stoi(threads[0]);
    ASSERT_GT(count, 2);

    // A few at a time, since each has threads of its own.
    constexpr int kAtOnce = 8;
    int refusals = 0;
    for (int first = 1; first <= count; first += kAtOnce) {
        std::vector<std::unique_ptr<StartHost>> hosts;
        std::vector<fs::path> folders;
        for (int call = first; call < first + kAtOnce && call <= count; ++call) {
            folders.push_back(Folder("refused " + std::to_string(call)));
            hosts.push_back(
                std::make_unique<StartHost>(folders.back(), GetParam().codec, GetParam().audio,
                                            "thread " + std::to_string(call) + " fail"));
        }
        for (size_t i = 0; i < hosts.size(); ++i) {
            const fs::path& folder = folders[i];
            const std::vector<std::string> lines = hosts[i]->Lines();
            SCOPED_TRACE(folder.string() + ":\n" + testing::PrintToString(lines));
            ASSERT_THAT(lines, testing::Not(Contains(AnyOf("hangs", "fails"))));
            const std::vector<std::string> outcome = Labelled(lines, "first");
            ASSERT_THAT(outcome, ElementsAre(AnyOf("finished", "error 5")));
            const bool refused = !Labelled(lines, "refused").empty();
            if (outcome[0] == "finished") {
                // The refused thread had a stand-in, and the movie is whole.
                EXPECT_EQ(DecodeMovie(folder / "first.mp4").size(), size_t{kFrames});
                fs::remove(folder / "first.mp4");
            } else {
                EXPECT_TRUE(refused);
                ++refusals;
                EXPECT_THAT(Labelled(lines, "beside"), ElementsAre(""));
                EXPECT_THAT(Labelled(lines, "target"),
                            ElementsAre(std::to_string(kOldTarget.size())));
                // Only a start whose engine has no worker yet has never been started.
                EXPECT_THAT(Labelled(lines, "later"),
                            AnyOf(IsEmpty(), ElementsAre("error 4294967295")));
            }
            EXPECT_THAT(Labelled(lines, "second"), ElementsAre("finished"));
            EXPECT_THAT(NamesIn(folder), ElementsAre("in.mp4", "out.mp4"));
            EXPECT_EQ(DecodeMovie(folder / "out.mp4").size(), size_t{kFrames});
        }
    }
    EXPECT_GT(refusals, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, RefusedThread,
                         testing::Values(Mode{"H264Aac", ZARN_CODEC_H264, ZARN_AUDIO_AAC},
                                         Mode{"H264Pcm", ZARN_CODEC_H264, ZARN_AUDIO_PCM},
                                         Mode{"OdhdAac", ZARN_CODEC_ODHD, ZARN_AUDIO_AAC},
                                         Mode{"OdhdPcm", ZARN_CODEC_ODHD, ZARN_AUDIO_PCM}),
                         [](const auto& mode) { return std::string(mode.param.name); });

}  // namespace
}  // namespace ZARN
