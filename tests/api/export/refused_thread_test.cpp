// Every thread that an export's start creates, refused in turn as on a system at its limit of
// threads: the host hears of it at once, nothing is left beside the target, and another engine
// exports to that target straight away.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <unistd.h>

#include "support/child/child_process.h"
#include "support/failing_calls/failing_calls.h"
#include "support/playback/playback.h"
#include "support/recorder/recorder.h"
#include "zarn/zarn.h"

namespace ZARN {
namespace {

using namespace Testing;
using testing::AnyOf;
using testing::Contains;
using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;
namespace fs = std::filesystem;

constexpr int kFrames = 6;
const Bytes kOldTarget = {'o', 'l', 'd'};

/// `name`=`options` with `suppressions` added to what the tests' own environment sets. The file is
/// written only once in a folder, since hosts read it as they start.
std::string WithSuppressions(const char* name, const std::string& suppressions) {
    const fs::path file = fs::absolute(std::string(name) + ".supp");
    if (!fs::exists(file)) std::ofstream(file) << suppressions;
    const char* inherited = std::getenv(name);
    return std::string(name) + "=" + (inherited ? std::string(inherited) + ":" : "") +
           "suppressions=" + file.string();
}

/// What the sanitizers are not to report of the codecs' own libraries after a refused thread. When
/// one of its threads cannot be started, x264 fails to open without freeing what it had allocated
/// so far, which is not the engine's to free. An HEVC encoder that waits for ever on a missing
/// thread is never closed, so nothing joins its threads: the frees of the NUMA library's tables at
/// the host's exit then seem to race with what those threads read of them at the start, and those
/// that ended seem leaked.
std::vector<std::string> CodecSuppressions() {
    return {WithSuppressions("LSAN_OPTIONS", "leak:libx264.so\n"),
            WithSuppressions("TSAN_OPTIONS", "race:libnuma.so\nthread:libx265.so\n")};
}

std::vector<std::string> Environment() {
    std::vector<std::string> environment = CodecSuppressions();
    environment.push_back(FailingCallsPreload());
    return environment;
}

/// The start host, run in a folder of its own with the library of failing calls preloaded.
class StartHost {
public:
    /// `when` is "start" or "create", as the host takes it.
    StartHost(const fs::path& folder, const std::string& codec, uint32_t audio,
              const std::string& fault, const std::string& when)
        : child({.program = ZARN_START_HOST,
                 .arguments = {codec, std::to_string(audio), fault, when},
                 .folder = folder,
                 .environment = Environment(),
                 .output = STDOUT_FILENO}) {}

    /// What it printed, one line each, as `ChildProcess::Lines` tells it.
    std::vector<std::string> Lines() { return child.Lines(std::chrono::minutes(2)); }

private:
    ChildProcess child;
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
    bool preview = false;
};

/// What the host printed, and the folder in which it ran.
struct HostRun {
    fs::path folder;
    std::string when;
    std::vector<std::string> lines;
};

class RefusedThread : public testing::TestWithParam<Mode> {
protected:
    RefusedThread() { Record("in.mp4", {.faceEdge = 42, .frames = kFrames, .spatialPcm = true}); }

    /// A folder with the recording and an old target, for one run of the host.
    fs::path Folder(const std::string& name) const {
        fs::path folder = fs::path(GetParam().name) / name;
        fs::create_directories(folder);
        fs::copy_file("in.mp4", folder / "in.mp4");
        WriteFile(folder / "out.mp4", kOldTarget);
        if (leftover) fs::copy_file("in.mp4", folder / "out.mp4.remux.tmp");
        return folder;
    }

    std::unique_ptr<StartHost> Launch(const fs::path& folder, const std::string& fault,
                                      const std::string& when) const {
        const Mode& mode = GetParam();
        const std::string codec = mode.preview ? "preview" : std::to_string(mode.codec);
        return std::make_unique<StartHost>(folder, codec, mode.audio, fault, when);
    }

    /// Counts the thread creations that the host's `counter` line shows when nothing is refused,
    /// as `counting` runs it (`whens[0]` when empty), then refuses each of them in turn in a host
    /// for each of `whens`, a batch of hosts at a time, and hands `check` each run that ended
    /// without hanging or crashing.
    void Sweep(const std::vector<std::string>& whens, const std::string& counter,
               const std::function<void(const HostRun&)>& check,
               const std::string& counting = "") const {
        const std::vector<std::string> counted =
            Launch(Folder("counted"), "thread 0 count", counting.empty() ? whens[0] : counting)
                ->Lines();
        ASSERT_THAT(Labelled(counted, "first"), ElementsAre("finished"));
        const std::vector<std::string> threads = Labelled(counted, counter);
        ASSERT_EQ(threads.size(), 1U);
        const int count = std::stoi(threads[0]);
        ASSERT_GT(count, 0);

        struct Trial {
            int call;
            const std::string& when;
        };
        std::vector<Trial> trials;
        for (int call = 1; call <= count; ++call) {
            for (const std::string& when : whens) trials.push_back({call, when});
        }
        // Each host has threads of its own, and one that finds no device waits for it a while.
        constexpr size_t kAtOnce = 16;
        for (size_t first = 0; first < trials.size(); first += kAtOnce) {
            std::vector<HostRun> runs;
            std::vector<std::unique_ptr<StartHost>> hosts;
            for (size_t i = first; i < std::min(first + kAtOnce, trials.size()); ++i) {
                const std::string call = std::to_string(trials[i].call);
                runs.push_back({Folder(trials[i].when + " refused " + call), trials[i].when, {}});
                hosts.push_back(
                    Launch(runs.back().folder, "thread " + call + " fail", trials[i].when));
            }
            for (size_t i = 0; i < hosts.size(); ++i) {
                runs[i].lines = hosts[i]->Lines();
                SCOPED_TRACE(runs[i].folder.string() + ":\n" +
                             testing::PrintToString(runs[i].lines));
                ASSERT_THAT(runs[i].lines, testing::Not(Contains(AnyOf("hangs", "fails"))));
                check(runs[i]);
            }
        }
    }

    /// Whether each folder holds, as a stop that failed leaves it, a whole movie at the side path
    /// that is not written until the stop: the recording itself.
    bool leftover = false;

    /// After a first engine that finished despite the refusal, its movie is whole; a preview left
    /// the target as it was.
    void ExpectWholeFirstMovie(const HostRun& run) const {
        if (GetParam().preview) {
            EXPECT_EQ(ReadFile(run.folder / "first.mp4"), kOldTarget);
        } else {
            EXPECT_EQ(DecodeMovie(run.folder / "first.mp4").size(), size_t{kFrames});
        }
        fs::remove(run.folder / "first.mp4");
    }

    /// The second engine's movie is the target, and nothing is beside it.
    static void ExpectWholeTarget(const HostRun& run) {
        EXPECT_THAT(NamesIn(run.folder), ElementsAre("in.mp4", "out.mp4"));
        EXPECT_EQ(DecodeMovie(run.folder / "out.mp4").size(), size_t{kFrames});
    }
};

TEST_P(RefusedThread, EndsTheStartWithAnErrorAndLeavesNothing) {
    int refusals = 0;
    Sweep({"start"}, "threads", [&](const HostRun& run) {
        const std::vector<std::string> outcome = Labelled(run.lines, "first");
        ASSERT_THAT(outcome, ElementsAre(AnyOf("finished", "error 5")));
        if (outcome[0] == "finished") {
            ExpectWholeFirstMovie(run);  // The refused thread had a stand-in.
        } else {
            ++refusals;
            EXPECT_THAT(Labelled(run.lines, "refused"), ElementsAre("pthread_create"));
            EXPECT_THAT(Labelled(run.lines, "beside"), ElementsAre(""));
            EXPECT_THAT(Labelled(run.lines, "target"),
                        ElementsAre(std::to_string(kOldTarget.size())));
            // Only a start whose engine has no worker yet has never been started.
            EXPECT_THAT(Labelled(run.lines, "later"),
                        AnyOf(IsEmpty(), ElementsAre("error 4294967295")));
        }
        EXPECT_THAT(Labelled(run.lines, "second"), ElementsAre("finished"));
        ExpectWholeTarget(run);
    });
    EXPECT_GT(refusals, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, RefusedThread,
                         testing::Values(Mode{"H264Aac", ZARN_CODEC_H264, ZARN_AUDIO_AAC},
                                         Mode{"H264Pcm", ZARN_CODEC_H264, ZARN_AUDIO_PCM},
                                         Mode{"HevcAac", ZARN_CODEC_HEVC, ZARN_AUDIO_AAC},
                                         Mode{"HevcPcm", ZARN_CODEC_HEVC, ZARN_AUDIO_PCM},
                                         Mode{"OdhdAac", ZARN_CODEC_ODHD, ZARN_AUDIO_AAC},
                                         Mode{"OdhdPcm", ZARN_CODEC_ODHD, ZARN_AUDIO_PCM},
                                         Mode{"Preview", ZARN_CODEC_H264, ZARN_AUDIO_AAC, true}),
                         [](const auto& mode) { return std::string(mode.param.name); });

/// Over a whole movie that a stop that failed left: a start that fails never writes it, and lets it
/// go as it was, for the second engine to take over.
class RefusedThreadOverALeftover : public RefusedThread {};

TEST_P(RefusedThreadOverALeftover, LetsTheLeftoverGoAsItWas) {
    leftover = true;
    const std::string kept = "out.mp4.remux.tmp " + std::to_string(Fingerprint(ReadFile("in.mp4")));
    int refusals = 0;
    Sweep({"start"}, "threads", [&](const HostRun& run) {
        const std::vector<std::string> outcome = Labelled(run.lines, "first");
        ASSERT_THAT(outcome, ElementsAre(AnyOf("finished", "error 5")));
        if (outcome[0] == "finished") {
            ExpectWholeFirstMovie(run);  // Taken over, and removed once the movie was in place.
        } else {
            ++refusals;
            EXPECT_THAT(Labelled(run.lines, "beside"), ElementsAre("out.mp4.remux.tmp"));
            EXPECT_THAT(Labelled(run.lines, "bytes"), ElementsAre(kept));
            EXPECT_THAT(Labelled(run.lines, "target"),
                        ElementsAre(std::to_string(kOldTarget.size())));
        }
        EXPECT_THAT(Labelled(run.lines, "second"), ElementsAre("finished"));
        ExpectWholeTarget(run);
    });
    EXPECT_GT(refusals, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RefusedThreadOverALeftover,
    testing::Values(Mode{"H264AacOverALeftover", ZARN_CODEC_H264, ZARN_AUDIO_AAC},
                    Mode{"H264PcmOverALeftover", ZARN_CODEC_H264, ZARN_AUDIO_PCM}),
    [](const auto& mode) { return std::string(mode.param.name); });

/// Another engine's export, which its start's refusal leaves as it would be alone.
class RefusedThreadBeside : public RefusedThread {};

TEST_P(RefusedThreadBeside, KeepsNoOtherEngineWaiting) {
    int givenUp = 0;
    Sweep({"beside"}, "threads", [&](const HostRun& run) {
        const std::vector<std::string> healthy = Labelled(run.lines, "healthy");
        ASSERT_THAT(healthy, Contains("finished"));
        // An encoder that was given up was watched for seconds, during which the healthy export
        // finished and was stopped.
        if (Labelled(run.lines, "given up") != std::vector<std::string>{"0"}) {
            ++givenUp;
            EXPECT_THAT(healthy, Contains("stopped while first pending"));
        }
        EXPECT_EQ(DecodeMovie(run.folder / "healthy.mp4").size(), size_t{kFrames});
        fs::remove(run.folder / "healthy.mp4");
        if (Labelled(run.lines, "first") == std::vector<std::string>{"finished"}) {
            ExpectWholeFirstMovie(run);
        }
        ExpectWholeTarget(run);
    });
    EXPECT_GT(givenUp, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, RefusedThreadBeside,
                         testing::Values(Mode{"HevcBeside", ZARN_CODEC_HEVC, ZARN_AUDIO_AAC}),
                         [](const auto& mode) { return std::string(mode.param.name); });

/// A second HEVC engine, which lacks a thread, beside one that exports: whenever it is stopped or
/// destroyed, that returns, the other's movie is whole, and a third engine exports after them.
class RefusedThreadOfSecondEncoder : public RefusedThread {
protected:
    /// Refuses each thread of the second engine's start in turn, for each of `whens`. A thread that
    /// the HEVC encoder starts as it opens, refused, has it wait for ever, as it encodes or as it
    /// closes: it is given up, and the export fails, be that before or during the stop or the
    /// destroy, or once its last picture is out, as it closes, it gives its whole movie. It is
    /// never stopped early without a word. Any other thread that is refused fails the start or has
    /// a stand-in; an export stopped early then reports nothing, and its movie holds what was
    /// written, or it had no picture yet and left the target as it was.
    void SweepThePair(const std::vector<std::string>& whens) const {
        const std::string keptBytes =
            "out.mp4.remux.tmp " + std::to_string(Fingerprint(ReadFile("in.mp4")));
        int refusals = 0;
        const auto check = [&](const HostRun& run) {
            EXPECT_THAT(Labelled(run.lines, "destroyed"), ElementsAre(""));
            EXPECT_THAT(Labelled(run.lines, "healthy"), ElementsAre("finished"));
            EXPECT_EQ(DecodeMovie(run.folder / "healthy.mp4").size(), size_t{kFrames});
            EXPECT_THAT(Labelled(run.lines, "later"), Each("error 4294967295"));
            const std::vector<std::string> outcomes = Labelled(run.lines, "first");
            ASSERT_THAT(outcomes, ElementsAre(AnyOf("none", "finished", "error 5")));
            const std::vector<std::string> refuser = Labelled(run.lines, "refused by");
            const bool encoderWaits = refuser.size() == 1 && refuser[0].starts_with("zarn hevc");
            if (encoderWaits && run.when == "pair-start") {
                // Destroyed as it opens the encoder, long before its last picture.
                EXPECT_THAT(outcomes, ElementsAre("error 5"));
            }
            refusals += outcomes[0] == "error 5";

            const fs::path first = run.folder / "first.mp4";
            const bool placed = ReadFile(first) != kOldTarget;
            if (outcomes[0] == "finished") {
                EXPECT_EQ(DecodeMovie(first).size(), size_t{kFrames});
            } else if (outcomes[0] == "none") {
                // Stopped early, which keeps what was written.
                EXPECT_FALSE(encoderWaits) << "an encoder was given up without a word to the host";
                if (placed) {
                    EXPECT_GT(DecodeMovie(first).size(), 0U);
                }
            } else {
                EXPECT_FALSE(placed);
            }
            // Where the movie did not take the target's place, what the export made is gone,
            // and the leftover that it took over is as it was.
            const bool kept = leftover && !placed;
            EXPECT_THAT(Labelled(run.lines, "beside"),
                        ElementsAre(kept ? "out.mp4.remux.tmp" : ""));
            if (kept) {
                EXPECT_THAT(Labelled(run.lines, "bytes"), ElementsAre(keptBytes));
            }
            // What the library shares among its encoders was left sound.
            EXPECT_THAT(Labelled(run.lines, "second"), ElementsAre("finished"));
            EXPECT_EQ(DecodeMovie(run.folder / "out.mp4").size(), size_t{kFrames});
        };
        // The threads are counted as an engine that runs to its end makes them.
        Sweep(whens, "threads", check, "pair-end");
        EXPECT_GT(refusals, 0);
    }
};

TEST_P(RefusedThreadOfSecondEncoder, NeverKeepsAStopWaiting) {
    SweepThePair({"pair-end", "pair-start", "pair-export"});
}

INSTANTIATE_TEST_SUITE_P(Modes, RefusedThreadOfSecondEncoder,
                         testing::Values(Mode{"HevcPair", ZARN_CODEC_HEVC, ZARN_AUDIO_AAC}),
                         [](const auto& mode) { return std::string(mode.param.name); });

/// The same over a whole movie that a stop that failed left beside the target, with the host's
/// stop or destroy coming while the second engine's encoder may still be given up.
class RefusedThreadOfSecondEncoderOverALeftover : public RefusedThreadOfSecondEncoder {};

TEST_P(RefusedThreadOfSecondEncoderOverALeftover, TellsTheHostAndLetsTheLeftoverGoAsItWas) {
    leftover = true;
    SweepThePair({"pair-start", "pair-export"});
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RefusedThreadOfSecondEncoderOverALeftover,
    testing::Values(Mode{"HevcAacPairOverALeftover", ZARN_CODEC_HEVC, ZARN_AUDIO_AAC},
                    Mode{"HevcPcmPairOverALeftover", ZARN_CODEC_HEVC, ZARN_AUDIO_PCM}),
    [](const auto& mode) { return std::string(mode.param.name); });

/// Making an engine opens the graphics device, whose driver may start threads of its own.
class RefusedDeviceThread : public RefusedThread {};

TEST_P(RefusedDeviceThread, LeavesNoEngineOrOneThatExports) {
    int refusals = 0;
    Sweep({"create"}, "created", [&](const HostRun& run) {
        const std::vector<std::string> outcome = Labelled(run.lines, "first");
        ASSERT_THAT(outcome, ElementsAre(AnyOf("finished", "no engine")));
        if (outcome[0] == "finished") {
            ExpectWholeFirstMovie(run);
            EXPECT_THAT(Labelled(run.lines, "second"), ElementsAre("finished"));
        } else {
            ++refusals;
            EXPECT_THAT(NamesIn(run.folder), ElementsAre("in.mp4", "out.mp4"));
            EXPECT_EQ(ReadFile(run.folder / "out.mp4"), kOldTarget);
            // A device that cannot be trusted in this process may still be in the next.
            const std::vector<std::string> again =
                Launch(run.folder, "thread 0 count", "start")->Lines();
            EXPECT_THAT(Labelled(again, "first"), ElementsAre("finished"));
            ExpectWholeFirstMovie(run);
        }
        ExpectWholeTarget(run);
    });
    EXPECT_GT(refusals, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, RefusedDeviceThread,
                         testing::Values(Mode{"Device", ZARN_CODEC_H264, ZARN_AUDIO_AAC}),
                         [](const auto& mode) { return std::string(mode.param.name); });

}  // namespace
}  // namespace ZARN
