// A stop that fails at any of its calls to the file system, or ends the process there, leaves what
// zarn.h says, and the next stop or the next export completes the movie.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "api/export/exporter.h"
#include "platform/os/data_files.h"
#include "stopping_host.h"
#include "support/files.h"
#include "support/playback/playback.h"
#include "support/recorder/recorder.h"
#include "support/scratch_directory.h"
#include "zarn/zarn.h"

namespace ZARN {
namespace {

using namespace Testing;
namespace fs = std::filesystem;

constexpr int kFrames = 6;
/// Children at a time: each exports on a core of its own.
constexpr unsigned kParallel = 6;

struct Mode {
    const char* name;
    uint32_t codec;
    uint32_t audio;
};
constexpr Mode kModes[] = {
    {"AAC", ZARN_CODEC_H264, ZARN_AUDIO_AAC},
    {"PCM", ZARN_CODEC_H264, ZARN_AUDIO_PCM},
    {"ODHD", ZARN_CODEC_ODHD, ZARN_AUDIO_AAC},
};

const Bytes kOldMovie = {1, 2, 3};
const Bytes kPrecious = {4, 5, 6, 7};

size_t Occurrences(const Bytes& bytes, const Bytes& part) {
    size_t count = 0;
    for (auto at = bytes.begin();
         (at = std::search(at, bytes.end(), part.begin(), part.end())) != bytes.end(); ++at) {
        ++count;
    }
    return count;
}

/// A folder with a recording, an old target and a file that is none of the export's business.
class Folder {
public:
    explicit Folder(fs::path path) : path(std::move(path)) {}

    /// Every frame, one header with the spherical atoms once, and for PCM all the spatial sound.
    bool HoldsTheWholeNewMovie(const Mode& mode) const {
        try {
            const Bytes movie = ReadFile(path / "out.mp4");
            static const Bytes spherical = Platform::ReadDataFile("udta360.data").value();
            const uint64_t sound = BytesOfSpatialSound(path / "in.mp4");
            return DecodeMovie(path / "out.mp4").size() == kFrames &&
                   Occurrences(movie, spherical) == 1 &&
                   (mode.audio != ZARN_AUDIO_PCM || BytesOfSpatialSound(path / "out.mp4") == sound);
        } catch (const std::exception&) {
            return false;
        }
    }

    bool HoldsTheOldTarget() const { return ReadFile(path / "out.mp4") == kOldMovie; }

    /// Every frame, whatever else the movie at `name` holds.
    bool HoldsEveryFrameAt(const std::string& name) const {
        try {
            return DecodeMovie(path / name).size() == kFrames;
        } catch (const std::exception&) {
            return false;
        }
    }

    std::set<std::string> SideFiles() const {
        std::set<std::string> names;
        for (const char* name : {"out.mp4.tmp", "out.mp4.remux.tmp"}) {
            if (fs::exists(path / name)) names.insert(name);
        }
        return names;
    }

    /// The names beside the target, when nothing but the target and its side files has changed.
    std::vector<std::string> Beside(const Bytes& recording) const {
        std::vector<std::string> beside;
        for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
            const std::string name = entry.path().filename().string();
            if (name != "out.mp4" && name != "in.mp4" && name != "precious.mp4" &&
                name != "first") {
                beside.push_back(name);
            }
        }
        EXPECT_THAT(beside, testing::IsSubsetOf({"out.mp4.tmp", "out.mp4.remux.tmp"}));
        EXPECT_TRUE(ReadFile(path / "in.mp4") == recording);
        EXPECT_EQ(ReadFile(path / "precious.mp4"), kPrecious);
        return beside;
    }

    const fs::path path;
};

/// Whether `first`, what a stop that failed left, is one of the rows of the header's table: the
/// movie was discarded, and the target is as it was with nothing beside it; the target is as it
/// was and the whole movie beside it; or the target is already the whole new movie.
void ExpectARowOfTheTable(const Folder& first, const Mode& mode, bool discarded) {
    using Names = std::set<std::string>;
    const Names beside = first.SideFiles();
    if (discarded) {
        EXPECT_TRUE(first.HoldsTheOldTarget());
        EXPECT_THAT(beside, testing::IsEmpty());
    } else if (first.HoldsTheWholeNewMovie(mode)) {
        EXPECT_THAT(beside, testing::IsEmpty());  // The folder was not flushed after the rename.
    } else if (mode.audio != ZARN_AUDIO_PCM) {
        EXPECT_TRUE(first.HoldsTheOldTarget());
        EXPECT_EQ(beside, Names{"out.mp4.tmp"});
        EXPECT_TRUE(first.HoldsEveryFrameAt("out.mp4.tmp"));
    } else if (beside.contains("out.mp4.tmp")) {
        // The remux is not whole yet: the movie without its sound waits for it.
        EXPECT_TRUE(first.HoldsTheOldTarget());
        EXPECT_EQ(beside, (Names{"out.mp4.tmp", "out.mp4.remux.tmp"}));
        EXPECT_TRUE(first.HoldsEveryFrameAt("out.mp4.tmp"));
    } else {
        EXPECT_TRUE(first.HoldsTheOldTarget());
        EXPECT_EQ(beside, Names{"out.mp4.remux.tmp"});
        EXPECT_TRUE(first.HoldsEveryFrameAt("out.mp4.remux.tmp"));
        EXPECT_EQ(BytesOfSpatialSound(first.path / "out.mp4.remux.tmp"),
                  BytesOfSpatialSound(first.path / "in.mp4"));
    }
}

/// Runs `run` on each of `count` cases, some at a time.
template <typename Run>
void RunEach(size_t count, Run run) {
    std::atomic<size_t> next = 0;
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < kParallel; ++w) {
        workers.emplace_back([&] {
            for (size_t i = 0; (i = next++) < count;) run(i);
        });
    }
    for (std::thread& worker : workers) worker.join();
}

class StopSweep : public testing::Test {
protected:
    StopSweep() {
        Record(scratch / "in.mp4", {.faceEdge = 42, .frames = kFrames, .spatialPcm = true});
        recording = ReadFile(scratch / "in.mp4");
    }

    Folder MakeFolder(const std::string& name) const {
        Folder folder(scratch / name);
        fs::create_directories(folder.path);
        fs::copy_file(scratch / "in.mp4", folder.path / "in.mp4");
        WriteFile(folder.path / "out.mp4", kOldMovie);
        WriteFile(folder.path / "precious.mp4", kPrecious);
        return folder;
    }

    /// The calls to the file system that a whole stop makes, from a run that fails none of them.
    unsigned CountCalls(const Mode& mode) const {
        const Folder folder = MakeFolder(std::string(mode.name) + "-count");
        const StoppingHost::Outcome outcome =
            ExportIn(folder.path, {mode.codec, mode.audio, "out.mp4", "count"});
        EXPECT_TRUE(outcome.errors.empty()) << mode.name;
        EXPECT_TRUE(folder.HoldsTheWholeNewMovie(mode)) << mode.name;
        EXPECT_GT(outcome.calls, 0U) << mode.name;
        return outcome.calls;
    }

    const ScratchDirectory scratch;
    Bytes recording;
};

TEST_F(StopSweep, EachFailedCallLeavesWhatTheHeaderSaysAndALaterStopCompletesTheMovie) {
    for (const Mode& mode : kModes) {
        const unsigned calls = CountCalls(mode);
        std::vector<StoppingHost::Outcome> outcomes(calls);
        RunEach(calls, [&](size_t i) {
            const std::string fault = "file " + std::to_string(i + 1) + " fail";
            outcomes[i] = ExportIn(MakeFolder(std::string(mode.name) + "-fail-" + fault).path,
                                   {mode.codec, mode.audio, "out.mp4", fault, calls});
        });

        for (unsigned i = 0; i < calls; ++i) {
            const StoppingHost::Outcome& outcome = outcomes[i];
            const std::string call = std::string(mode.name) + ", call " + std::to_string(i + 1) +
                                     " (" + outcome.failed + ")";
            const Folder folder(scratch / (std::string(mode.name) + "-fail-file " +
                                           std::to_string(i + 1) + " fail"));
            ASSERT_TRUE(outcome.ended) << call;
            EXPECT_FALSE(outcome.failed.empty()) << call;
            EXPECT_THAT(outcome.errors, testing::Each("error 3")) << call;
            EXPECT_THAT(folder.Beside(recording), testing::IsEmpty()) << call;
            // A stop that failed to finish the movie has discarded it, and so every later stop
            // fails too; after any other failure the next stop goes on and completes it.
            const bool discarded = outcome.errors.size() > 1;
            if (!outcome.errors.empty()) {
                SCOPED_TRACE(call + ", after the first stop");
                ExpectARowOfTheTable(Folder(folder.path / "first"), mode, discarded);
            }
            if (discarded) {
                EXPECT_TRUE(folder.HoldsTheOldTarget()) << call;
            } else {
                EXPECT_TRUE(folder.HoldsTheWholeNewMovie(mode)) << call;
            }
        }
    }
}

TEST_F(StopSweep, AProcessEndedAtAnyCallLeavesTheOldTargetOrTheWholeMovieAndTheNextExportFinishes) {
    for (const Mode& mode : kModes) {
        const unsigned calls = CountCalls(mode);
        struct Result {
            StoppingHost::Outcome killed;
            bool wasOld = false;
            bool wasNew = false;
            StoppingHost::Outcome next;
        };
        std::vector<Result> results(calls);
        RunEach(calls, [&](size_t i) {
            const std::string fault = "file " + std::to_string(i + 1) + " kill";
            const Folder folder = MakeFolder(std::string(mode.name) + "-" + fault);
            Result& result = results[i];
            result.killed =
                ExportIn(folder.path, {mode.codec, mode.audio, "out.mp4", fault, calls});
            result.wasOld = folder.HoldsTheOldTarget();
            result.wasNew = !result.wasOld && folder.HoldsTheWholeNewMovie(mode);
            result.next = ExportIn(folder.path, {mode.codec, mode.audio});
        });

        for (unsigned i = 0; i < calls; ++i) {
            const Result& result = results[i];
            const std::string call = std::string(mode.name) + ", call " + std::to_string(i + 1);
            const Folder folder(
                scratch / (std::string(mode.name) + "-file " + std::to_string(i + 1) + " kill"));
            EXPECT_FALSE(result.killed.ended) << call;
            EXPECT_TRUE(result.wasOld || result.wasNew) << call;
            EXPECT_TRUE(result.next.ended) << call;
            EXPECT_THAT(result.next.errors, testing::IsEmpty()) << call;
            EXPECT_TRUE(folder.HoldsTheWholeNewMovie(mode)) << call;
            EXPECT_THAT(folder.Beside(recording), testing::IsEmpty()) << call;
        }
    }
}

}  // namespace
}  // namespace ZARN
