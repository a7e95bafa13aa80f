// A stop that fails at any of its calls to the file system, or ends the process there, leaves what
// zarn.h says, and the next stop or the next export completes the movie.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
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
    /// Whether an earlier export left a remux side file, which this one takes over and does not
    /// use.
    bool leftover = false;
};
constexpr Mode kModes[] = {
    {"AAC", ZARN_CODEC_H264, ZARN_AUDIO_AAC},
    {"PCM", ZARN_CODEC_H264, ZARN_AUDIO_PCM},
    {"ODHD", ZARN_CODEC_ODHD, ZARN_AUDIO_AAC},
    {"AAC over a leftover", ZARN_CODEC_H264, ZARN_AUDIO_AAC, true},
};

const Bytes kOldMovie = {1, 2, 3};
const Bytes kPrecious = {4, 5, 6, 7};
const Bytes kLeftover(700, 9);

/// The side file that a whole stop of `mode` has no more use for once its movie is in place.
const char* UnusedSideFile(const Mode& mode) {
    if (mode.audio == ZARN_AUDIO_PCM) return "out.mp4.tmp";
    return mode.leftover ? "out.mp4.remux.tmp" : nullptr;
}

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

    bool HoldsTheOldTarget() const { return Holds("out.mp4", kOldMovie); }
    bool Holds(const std::string& name, const Bytes& bytes) const {
        return fs::exists(path / name) && ReadFile(path / name) == bytes;
    }

    /// Every frame, whatever else the movie at `name` holds.
    bool HoldsEveryFrameAt(const std::string& name) const {
        try {
            return DecodeMovie(path / name).size() == kFrames;
        } catch (const std::exception&) {
            return false;
        }
    }

    /// Every frame, and all the recording's spatial sound, in the movie at `name`.
    bool HoldsEveryFrameAndTheSoundAt(const std::string& name) const {
        try {
            return HoldsEveryFrameAt(name) &&
                   BytesOfSpatialSound(path / name) == BytesOfSpatialSound(path / "in.mp4");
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

/// The rows of the header's table that a stop which failed can leave, and what a stop leaves that
/// could not remove the side file that it no longer needs.
enum class Row {
    Discarded,  ///< The target as it was and nothing beside it; every later stop fails too.
    Beside,     ///< The target as it was and the whole movie beside it; the next stop goes on.
    Placed,     ///< The target the whole new movie and nothing beside it; the next stop flushes.
    Left,  ///< The stop succeeded: the target the whole new movie, the unused side file beside it.
};

/// What is left beside the target of `mode` once its movie is discarded.
std::set<std::string> DiscardedStopLeaves(const Mode& mode) {
    if (mode.leftover) return {"out.mp4.remux.tmp"};
    return {};
}

/// A call as `FailingCallsMade` tells it.
struct Call {
    std::string name;
    std::string file;  ///< The last part of its path.
    bool writesHeader = false;
};

Call Parse(const std::string& made) {
    constexpr std::string_view kHeader = " moov";
    const size_t name = made.find(' ');
    const bool header = made.ends_with(kHeader);
    const std::string path =
        made.substr(name + 1, made.size() - name - 1 - (header ? kHeader.size() : 0));
    return {made.substr(0, name), fs::path(path).filename().string(), header};
}

bool IsSideFile(const std::string& file) {
    return file == "out.mp4.tmp" || file == "out.mp4.remux.tmp";
}

/// The row that a stop must leave which failed at the call `failed` of `made`, the calls of that
/// stop in order, from the step that the call belongs to. Finishing the movie ends with the header
/// that it writes at ".tmp": it takes every call until the first that writes a second header
/// there, marking the movie, or reaches ".remux.tmp", remuxing it. Each call from then on up to
/// the rename onto the target belongs to a step that the next stop goes on from, and each after
/// it to the flush of the folder. A removal of a side file can only be that of the one that the
/// movie no longer needs, which is never a reason to fail.
Row RowOfTheFailedCall(const std::vector<std::string>& made, size_t failed) {
    if (failed < made.size()) {
        const Call call = Parse(made[failed]);
        if (call.name.starts_with("unlink") && IsSideFile(call.file)) return Row::Left;
    }
    Row row = Row::Discarded;
    bool headerWritten = false;
    for (size_t i = 0; i <= failed && i < made.size(); ++i) {
        const Call call = Parse(made[i]);
        const bool onMovie = call.file == "out.mp4.tmp";
        if (row == Row::Discarded &&
            (call.file == "out.mp4.remux.tmp" || (onMovie && call.writesHeader && headerWritten))) {
            row = Row::Beside;
        }
        headerWritten |= onMovie && call.writesHeader;
        if (i < failed && row == Row::Beside && call.name.starts_with("rename") &&
            call.file == "out.mp4") {
            row = Row::Placed;
        }
    }
    return row;
}

/// Whether the remux of a stop that failed at the call `failed` of `made` was whole: the marking
/// of its movie, the first header written at ".remux.tmp", had begun.
bool RemuxIsWhole(const std::vector<std::string>& made, size_t failed) {
    for (size_t i = 0; i <= failed && i < made.size(); ++i) {
        const Call call = Parse(made[i]);
        if (call.file == "out.mp4.remux.tmp" && call.writesHeader) return true;
    }
    return false;
}

/// Holds `first`, what a stop that failed at the call `failed` of `made` left, to `row` of the
/// header's table.
void ExpectTheRow(const Folder& first, const Mode& mode, Row row,
                  const std::vector<std::string>& made, size_t failed) {
    using Names = std::set<std::string>;
    const Names beside = first.SideFiles();
    switch (row) {
        case Row::Discarded:
            EXPECT_TRUE(first.HoldsTheOldTarget());
            // The movie that it wrote is removed, and the leftover that it took over and never
            // wrote let go as it was.
            EXPECT_EQ(beside, DiscardedStopLeaves(mode));
            if (mode.leftover) {
                EXPECT_TRUE(first.Holds("out.mp4.remux.tmp", kLeftover));
            }
            break;
        case Row::Placed:
            EXPECT_TRUE(first.HoldsTheWholeNewMovie(mode));
            EXPECT_THAT(beside, testing::IsEmpty());
            break;
        case Row::Left:
            EXPECT_TRUE(first.HoldsTheWholeNewMovie(mode));
            EXPECT_EQ(beside, Names{UnusedSideFile(mode)});
            if (mode.leftover) {
                EXPECT_TRUE(first.Holds("out.mp4.remux.tmp", kLeftover));
            }
            break;
        case Row::Beside:
            // Until the movie is in place, no side file is removed.
            EXPECT_TRUE(first.HoldsTheOldTarget());
            EXPECT_TRUE(first.HoldsEveryFrameAt("out.mp4.tmp"));
            if (mode.audio == ZARN_AUDIO_PCM) {
                EXPECT_EQ(beside, (Names{"out.mp4.tmp", "out.mp4.remux.tmp"}));
                if (RemuxIsWhole(made, failed)) {
                    EXPECT_TRUE(first.HoldsEveryFrameAndTheSoundAt("out.mp4.remux.tmp"));
                }
            } else if (mode.leftover) {
                EXPECT_EQ(beside, (Names{"out.mp4.tmp", "out.mp4.remux.tmp"}));
                EXPECT_TRUE(first.Holds("out.mp4.remux.tmp", kLeftover));
            } else {
                EXPECT_EQ(beside, Names{"out.mp4.tmp"});
            }
            break;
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

    /// The folder of a case of `mode`, made anew when `make` is set.
    Folder FolderOf(const Mode& mode, const std::string& fault, bool make = false) const {
        Folder folder(scratch / (std::string(mode.name) + "-" + fault));
        if (!make) return folder;
        fs::create_directories(folder.path);
        fs::copy_file(scratch / "in.mp4", folder.path / "in.mp4");
        WriteFile(folder.path / "out.mp4", kOldMovie);
        WriteFile(folder.path / "precious.mp4", kPrecious);
        if (mode.leftover) WriteFile(folder.path / "out.mp4.remux.tmp", kLeftover);
        return folder;
    }

    /// The calls to the file system that a whole stop makes, from a run that fails none of them.
    unsigned CountCalls(const Mode& mode) const {
        const Folder folder = FolderOf(mode, "count", true);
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
        const auto faultAt = [](size_t i) { return "file " + std::to_string(i + 1) + " fail"; };
        std::vector<StoppingHost::Outcome> outcomes(calls);
        RunEach(calls, [&](size_t i) {
            outcomes[i] = ExportIn(FolderOf(mode, faultAt(i), true).path,
                                   {mode.codec, mode.audio, "out.mp4", faultAt(i), calls});
        });

        for (unsigned i = 0; i < calls; ++i) {
            const StoppingHost::Outcome& outcome = outcomes[i];
            const std::string call = std::string(mode.name) + ", call " + std::to_string(i + 1) +
                                     " (" + (i < outcome.made.size() ? outcome.made[i] : "") + ")";
            const Folder folder = FolderOf(mode, faultAt(i));
            ASSERT_TRUE(outcome.ended) << call;
            ASSERT_LT(i, outcome.made.size()) << call;
            EXPECT_EQ(Parse(outcome.made[i]).name, outcome.failed) << call;
            const Row row = RowOfTheFailedCall(outcome.made, i);
            // A stop that failed to finish the movie has discarded it, and so every later stop
            // fails too; after any other failure the next stop goes on and completes it.
            EXPECT_THAT(outcome.errors, testing::Each("error 3")) << call;
            // The first stop's, and after a discard the next stop's too, and the destroy's when
            // it comes before the pipeline is released.
            const testing::Matcher<size_t> failedStops =
                row == Row::Discarded ? testing::Matcher<size_t>(testing::Ge(2U))
                : row == Row::Left    ? 0U
                                      : 1U;
            EXPECT_THAT(outcome.errors, testing::SizeIs(failedStops)) << call;
            {
                SCOPED_TRACE(call + ", after the first stop");
                ExpectTheRow(Folder(folder.path / "first"), mode, row, outcome.made, i);
            }
            if (row == Row::Left) {
                // Nobody holds it now, and the next export to the target takes it over.
                EXPECT_THAT(folder.Beside(recording), testing::ElementsAre(UnusedSideFile(mode)))
                    << call;
                EXPECT_THAT(ExportIn(folder.path, {mode.codec, mode.audio}).errors,
                            testing::IsEmpty())
                    << call;
            }
            if (row == Row::Discarded) {
                const std::vector<std::string> beside = folder.Beside(recording);
                EXPECT_EQ(std::set(beside.begin(), beside.end()), DiscardedStopLeaves(mode))
                    << call;
                EXPECT_TRUE(folder.HoldsTheOldTarget()) << call;
                if (mode.leftover) {
                    EXPECT_TRUE(folder.Holds("out.mp4.remux.tmp", kLeftover)) << call;
                }
            } else {
                EXPECT_THAT(folder.Beside(recording), testing::IsEmpty()) << call;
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
            const Folder folder = FolderOf(mode, fault, true);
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
            const Folder folder = FolderOf(mode, "file " + std::to_string(i + 1) + " kill");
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
