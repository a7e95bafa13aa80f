// The atoms that mark an export as spherical are those that its start found, and a relative source
// and target are taken in the working folder of the start, however long its name is.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "api/export/exporter.h"
#include "platform/os/data_files.h"
#include "stopping_host.h"
#include "support/deep_folder.h"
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
/// The atoms of another folder: a whole atom of its own, which a movie may hold as the last child
/// of a track.
const Bytes kOtherAtoms = {0, 0, 0, 16, 'f', 'r', 'e', 'e', 'n', 'o', 't', ' ', 't', 'h', 'i', 's'};

/// An export of each kind that reads its recording or writes its movie in a way of its own: the
/// remux of PCM sound opens the recording again.
const struct {
    const char* name;
    uint32_t codec;
    uint32_t audio;
} kExports[] = {
    {"AAC", ZARN_CODEC_H264, ZARN_AUDIO_AAC},
    {"PCM", ZARN_CODEC_H264, ZARN_AUDIO_PCM},
    {"ODHD", ZARN_CODEC_ODHD, ZARN_AUDIO_AAC},
};

bool Contains(const Bytes& bytes, const Bytes& part) {
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(SphericalAtoms, AreTheOnesThatTheStartFoundWhateverTheWorkingDirectoryAtTheStop) {
    const ScratchDirectory scratch;
    const Bytes ours = Platform::ReadDataFile("udta360.data").value();
    const fs::path elsewhere = scratch / "elsewhere";
    fs::create_directory(elsewhere);
    WriteFile(elsewhere / "udta360.data", kOtherAtoms);

    for (const auto& c : kExports) {
        const fs::path folder = scratch / c.name;
        fs::create_directory(folder);
        Record(folder / "in.mp4", {.faceEdge = 42, .frames = kFrames, .spatialPcm = true});

        const StoppingHost::Outcome outcome =
            ExportIn(folder, {.codec = c.codec, .audio = c.audio, .stopIn = elsewhere});
        EXPECT_THAT(outcome.errors, testing::IsEmpty()) << c.name;
        const Bytes movie = ReadFile(folder / "out.mp4");
        EXPECT_EQ(DecodeMovie(folder / "out.mp4").size(), kFrames) << c.name;
        EXPECT_TRUE(Contains(movie, ours)) << c.name;
        EXPECT_FALSE(Contains(movie, kOtherAtoms)) << c.name;
        EXPECT_THAT(NamesIn(folder), testing::UnorderedElementsAre("in.mp4", "out.mp4")) << c.name;
    }
    EXPECT_THAT(NamesIn(elsewhere), testing::ElementsAre("udta360.data"));
    EXPECT_EQ(ReadFile(elsewhere / "udta360.data"), kOtherAtoms);
}

TEST(SphericalAtoms, AreLookedForInTheWorkingDirectoryOfTheStartCall) {
    const ScratchDirectory scratch;
    const Bytes library = Platform::ReadDataFile("udta360.data").value();
    const Bytes mine = {0, 0, 0, 16, 'f', 'r', 'e', 'e', 'o', 'u', 'r', 's', ' ', 'o', 'n', 'e'};
    const fs::path elsewhere = scratch / "elsewhere";
    fs::create_directory(elsewhere);
    WriteFile(elsewhere / "udta360.data", kOtherAtoms);

    // The host's own data file, or none, so that the library's is taken.
    for (const bool own : {true, false}) {
        const fs::path folder = scratch / (own ? "own" : "none");
        fs::create_directory(folder);
        Record(folder / "in.mp4", {.faceEdge = 42, .frames = kFrames});
        if (own) WriteFile(folder / "udta360.data", mine);

        const StoppingHost::Outcome outcome = ExportIn(
            folder, {.codec = ZARN_CODEC_H264, .audio = ZARN_AUDIO_AAC, .startIn = elsewhere});
        EXPECT_THAT(outcome.errors, testing::IsEmpty()) << own;
        const Bytes movie = ReadFile(folder / "out.mp4");
        EXPECT_EQ(DecodeMovie(folder / "out.mp4").size(), kFrames) << own;
        EXPECT_TRUE(Contains(movie, own ? mine : library)) << own;
        EXPECT_FALSE(Contains(movie, kOtherAtoms)) << own;
    }
    EXPECT_THAT(NamesIn(elsewhere), testing::ElementsAre("udta360.data"));
}

TEST(SphericalAtoms,
     AreFoundWithTheRelativeSourceAndTargetInAWorkingFolderWhoseNameIsNearTheLimit) {
    // No side file's path, nor the data file's, fits in one call of the system beside it.
    constexpr size_t kNearTheLimit = 4090;
    const ScratchDirectory scratch;
    const DeepFolder deep(scratch.Path(), kNearTheLimit);
    Record("in.mp4", {.faceEdge = 42, .frames = kFrames, .spatialPcm = true});
    WriteFile("udta360.data", kOtherAtoms);

    for (const auto& c : kExports) {
        // The host runs where this process does, in the deep folder.
        const StoppingHost::Outcome outcome = ExportIn({}, {.codec = c.codec, .audio = c.audio});
        EXPECT_TRUE(outcome.ended) << c.name;
        EXPECT_THAT(outcome.errors, testing::IsEmpty()) << c.name;
        EXPECT_EQ(DecodeMovie("out.mp4").size(), kFrames) << c.name;
        EXPECT_TRUE(Contains(ReadFile("out.mp4"), kOtherAtoms)) << c.name;
        EXPECT_THAT(NamesIn("."),
                    testing::UnorderedElementsAre("in.mp4", "out.mp4", "udta360.data"))
            << c.name;
        fs::remove("out.mp4");
    }
}

}  // namespace
}  // namespace ZARN
