// A second export, in this process or another, cannot take a path that a first one holds beside its
// target, nor make the first one's stop replace its target with what it finds there.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "api/export/exporter.h"
#include "stopping_host.h"
#include "support/files.h"
#include "support/playback/playback.h"
#include "support/recorder/recorder.h"
#include "support/scratch_directory.h"

namespace ZARN {
namespace {

using namespace Testing;
using testing::ElementsAre;
namespace fs = std::filesystem;

class OtherExport : public testing::Test {
protected:
    OtherExport() {
        fs::current_path(folder.Path());
        Record("in.mp4", {.faceEdge = 42, .frames = 20, .spatialPcm = true});
    }
    ~OtherExport() override { fs::current_path(previous); }

    /// The files in the working directory whose names begin with "out.mp4".
    static std::vector<std::string> Files() {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("out.mp4")) names.push_back(name);
        }
        std::ranges::sort(names);
        return names;
    }

    const fs::path previous = fs::current_path();
    const ScratchDirectory folder;
};

/// The second export, at `target`: in this process, or in a process of its own.
struct Second {
    const char* where;
    std::function<std::string(const char* target)> run;
};

const Second kSeconds[] = {
    {"in this process",
     [](const char* target) {
         Exporter<1> second;
         zarn_engine_set_config_target_filepath(
             second.engine, std::u16string(target, target + strlen(target)).c_str());
         const std::vector<std::string> outcomes = second.Run();
         return outcomes.empty() ? std::string("nothing") : outcomes.front();
     }},
    {"in another process",
     [](const char* target) {
         return ExportIn(".", {ZARN_CODEC_H264, ZARN_AUDIO_AAC, target}).errors.front();
     }},
};

TEST_F(OtherExport, IsRefusedAtASidePathThatAnExportHolds) {
    for (const Second& second : kSeconds) {
        for (const char* side : {"out.mp4.tmp", "out.mp4.remux.tmp"}) {
            Exporter<0> first;
            zarn_engine_set_config_target_audio(first.engine, ZARN_AUDIO_PCM);
            zarn_engine_start(first.engine);
            ASSERT_TRUE(first.steps.WaitFor("end"));

            EXPECT_EQ(second.run(side), "error 14") << second.where << ", " << side;
            EXPECT_EQ(first.Stop(), kFinished) << second.where << ", " << side;
            EXPECT_THAT(Files(), ElementsAre("out.mp4")) << second.where << ", " << side;
            EXPECT_EQ(DecodeMovie("out.mp4").size(), 20U);
            EXPECT_EQ(BytesOfSpatialSound("out.mp4"), BytesOfSpatialSound("in.mp4"));
        }
    }
}

TEST_F(OtherExport, ThatStartedFirstDoesNotPutItsMovieOverASideFileThatAnotherHoldsSince) {
    Exporter<1> second;
    zarn_engine_set_config_target_filepath(second.engine, u"out.mp4.tmp");
    zarn_engine_start(second.engine);
    ASSERT_TRUE(second.steps.WaitFor("end"));

    Exporter<0> first;
    zarn_engine_start(first.engine);
    ASSERT_TRUE(first.steps.WaitFor("end"));
    const std::vector<std::string> outcomes = second.Stop();
    EXPECT_EQ(outcomes.front(), "finished");
    EXPECT_THAT(outcomes, testing::Contains("error 3"));
    EXPECT_EQ(first.Stop(), kFinished);

    // The second's movie stays beside its own target, which it never replaced.
    EXPECT_THAT(Files(), ElementsAre("out.mp4", "out.mp4.tmp.tmp"));
    EXPECT_EQ(DecodeMovie("out.mp4").size(), 20U);
    EXPECT_EQ(DecodeMovie("out.mp4.tmp.tmp").size(), 20U);
}

}  // namespace
}  // namespace ZARN
