// The files that an export keeps beside its target are its own, and a start that is refused leaves
// none of them behind.

#include <filesystem>
#include <map>
#include <string>

#include <gmock/gmock.h>
#include <sys/stat.h>

#include "exporter.h"
#include "support/files.h"
#include "support/playback/playback.h"
#include "support/recorder/recorder.h"
#include "support/scratch_directory.h"

namespace ZARN {
namespace {

using namespace Testing;
using testing::ElementsAre;
namespace fs = std::filesystem;

/// Every name in the working directory, with what it is.
std::map<std::string, fs::file_type> Listing() {
    std::map<std::string, fs::file_type> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        names[entry.path().filename().string()] = entry.symlink_status().type();
    }
    return names;
}

class ExportSideFiles : public testing::Test {
protected:
    ExportSideFiles() {
        fs::current_path(folder.Path());
        Record("in.mp4", {.faceEdge = 42, .frames = 40, .spatialPcm = true});
        WriteFile("out.mp4", oldMovie);
        WriteFile("precious.mp4", precious);
    }
    ~ExportSideFiles() override { fs::current_path(previous); }

    void ExpectOldMovieAndPrecious() const {
        EXPECT_EQ(fs::symlink_status("out.mp4").type(), fs::file_type::regular);
        EXPECT_EQ(ReadFile("out.mp4"), oldMovie);
        EXPECT_EQ(ReadFile("precious.mp4"), precious);
    }

    const fs::path previous = fs::current_path();
    const ScratchDirectory folder;
    const Bytes oldMovie = {1, 2, 3};
    const Bytes precious = {4, 5, 6, 7};
};

void Make(const std::string& kind, const fs::path& path) {
    if (kind == "link") fs::create_symlink("precious.mp4", path);
    if (kind == "dangling link") fs::create_symlink("nowhere.mp4", path);
    if (kind == "hard link") fs::create_hard_link("precious.mp4", path);
    if (kind == "folder") fs::create_directory(path);
    if (kind == "pipe") {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    }
}

TEST_F(ExportSideFiles, RefusesToStartOverASidePathThatIsNotARegularFileOfItsOwn) {
    for (const char* side : {"out.mp4.tmp", "out.mp4.remux.tmp"}) {
        for (const std::string kind : {"link", "dangling link", "hard link", "folder", "pipe"}) {
            for (const uint32_t audio : {ZARN_AUDIO_AAC, ZARN_AUDIO_PCM}) {
                Make(kind, side);
                const auto before = Listing();
                Exporter host;
                zarn_engine_set_config_target_audio(host.engine, audio);
                EXPECT_THAT(host.Run(), ElementsAre("error 14")) << side << ", " << kind;
                EXPECT_EQ(Listing(), before) << side << ", " << kind;
                ExpectOldMovieAndPrecious();
                fs::remove(side);
            }
        }
    }
}

TEST_F(ExportSideFiles, TakesOverARegularLeftoverThatNobodyHolds) {
    const Bytes leftover = {9, 9};
    const struct {
        const char* side;
        uint32_t audio;
        bool used;  ///< Whether this export writes there.
    } cases[] = {
        {"out.mp4.tmp", ZARN_AUDIO_AAC, true},
        {"out.mp4.tmp", ZARN_AUDIO_PCM, true},
        {"out.mp4.remux.tmp", ZARN_AUDIO_PCM, true},
        {"out.mp4.remux.tmp", ZARN_AUDIO_AAC, false},
    };
    for (const auto& c : cases) {
        WriteFile(c.side, leftover);
        Exporter host;
        zarn_engine_set_config_target_audio(host.engine, c.audio);
        EXPECT_EQ(host.Run(), kFinished) << c.side;
        EXPECT_EQ(fs::symlink_status("out.mp4").type(), fs::file_type::regular);
        EXPECT_EQ(DecodeMovie("out.mp4").size(), 40U);
        EXPECT_EQ(fs::exists(c.side), !c.used) << c.side;
        EXPECT_EQ(ReadFile("precious.mp4"), precious);
        fs::remove(c.side);
    }
}

TEST_F(ExportSideFiles, LeavesNothingAfterARefusedStartSoThatAnotherEngineCanExport) {
    const struct {
        uint32_t codec, width, height, end;
        const char* failure;
    } cases[] = {
        {ZARN_CODEC_H264, 5760, 2880, UINT32_MAX, "error 5"},
        {ZARN_CODEC_HEVC, 16384, 8192, UINT32_MAX, "error 5"},
        {ZARN_CODEC_ODHD, 16640, 128, UINT32_MAX, "error 5"},
        {3, 256, 128, UINT32_MAX, "error 32769"},    // no such codec
        {ZARN_CODEC_H264, 256, 128, 0, "error 15"},  // an empty time range
    };
    for (const auto& c : cases) {
        WriteFile("out.mp4", oldMovie);
        const auto before = Listing();
        Exporter<0> refused(c.codec);
        zarn_engine_set_config_target_resolution(refused.engine, c.width, c.height);
        zarn_engine_set_config_timerange(refused.engine, 0, c.end);
        zarn_engine_start(refused.engine);
        ASSERT_TRUE(refused.steps.WaitFor("end"));
        EXPECT_EQ(Listing(), before) << c.failure;
        ExpectOldMovieAndPrecious();

        Exporter<1> next;
        EXPECT_EQ(next.Run(), kFinished) << c.failure;
        EXPECT_EQ(DecodeMovie("out.mp4").size(), 40U);
        EXPECT_THAT(refused.Stop(), ElementsAre(c.failure));
    }
}

}  // namespace
}  // namespace ZARN
