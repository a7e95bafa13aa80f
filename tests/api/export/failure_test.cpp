// An export that fails says so, and harms neither the recording nor an earlier movie.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "exporter.h"
#include "movie/mux/demuxer.h"
#include "support/file_size_limit.h"
#include "support/playback/playback.h"
#include "support/recorder/recorder.h"

namespace ZARN {
namespace {

using namespace Testing;
using testing::ElementsAre;
namespace fs = std::filesystem;

/// A file system of its own at `folder`, mounted while it lives, that has room for no more than
/// `files` files besides its root, as a disk that is full; the process must be allowed to mount.
class FullFileSystem {
public:
    FullFileSystem(const fs::path& folder, int files) : folder(folder) {
        fs::create_directory(folder);
        const std::string options = "size=1m,nr_inodes=" + std::to_string(files + 1);
        mounted = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~FullFileSystem() {
        if (mounted) umount2(folder.c_str(), MNT_DETACH);
    }
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;

    bool mounted = false;

private:
    fs::path folder;
};

class FailingExport : public testing::Test {
protected:
    FailingExport() {
        Record("in.mp4", {.faceEdge = 42, .frames = 40});
        WriteFile("out.mp4", oldMovie);
    }

    void ExpectNothingChanged() const {
        EXPECT_EQ(ReadFile("out.mp4"), oldMovie);
        EXPECT_FALSE(fs::exists("out.mp4.tmp"));
    }

    const Bytes oldMovie = {1, 2, 3};
};

TEST_F(FailingExport, ReportsAFullDiskWhenItHappensHavingUndoneItself) {
    // The disk is full from the movie's first byte, or fills while the export runs.
    for (const rlim_t room : {0, 8000}) {
        for (const uint32_t codec : {ZARN_CODEC_H264, ZARN_CODEC_HEVC, ZARN_CODEC_ODHD}) {
            Exporter host(codec);
            const FileSizeLimit limit(room);
            zarn_engine_start(host.engine);
            ASSERT_TRUE(host.steps.WaitFor("end"));
            EXPECT_THAT(host.Outcomes(), ElementsAre("error 5")) << room;
            ExpectNothingChanged();  // Already, before any stop.
            EXPECT_THAT(host.Stop(), ElementsAre("error 5")) << room;
            ExpectNothingChanged();
        }
    }
}

TEST_F(FailingExport, ReportsADiskThatHasNoRoomForItsSideFilesAsFull) {
    Record("in.mp4", {.faceEdge = 42, .frames = 40, .spatialPcm = true});
    // A leftover that fills the disk but for a page leaves room for the movie's first bytes alone.
    constexpr size_t kFilling = (1 << 20) - 8192;
    const struct {
        uint32_t audio;
        int files;  ///< Besides the folder.
        const char* leftover = nullptr;
        size_t bytes = 700;
    } cases[] = {
        // Room for the old movie alone, or for the old movie and the movie without its sound.
        {ZARN_AUDIO_AAC, 1},
        {ZARN_AUDIO_PCM, 1},
        {ZARN_AUDIO_PCM, 2},
        // A leftover that the start takes over and that it never writes: it fails to make the
        // other side file, or to write its movie, and lets the leftover go as it was.
        {ZARN_AUDIO_PCM, 2, "out.mp4.tmp"},
        {ZARN_AUDIO_AAC, 3, "out.mp4.remux.tmp", kFilling},
        {ZARN_AUDIO_PCM, 3, "out.mp4.remux.tmp", kFilling},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.audio << ' ' << c.files << ' '
                                        << (c.leftover ? c.leftover : "no leftover"));
        const FullFileSystem disk("full", c.files);
        if (!disk.mounted) GTEST_SKIP() << "A file system cannot be mounted here.";
        WriteFile("full/out.mp4", oldMovie);
        const Bytes leftover(c.bytes, 9);
        if (c.leftover) WriteFile(fs::path("full") / c.leftover, leftover);
        Exporter host;
        zarn_engine_set_config_target_filepath(host.engine, u"full/out.mp4");
        zarn_engine_set_config_target_audio(host.engine, c.audio);
        EXPECT_THAT(host.Run(), ElementsAre("error 5"));
        if (!c.leftover) {
            EXPECT_THAT(host.steps.Events(), testing::Not(testing::Contains("started")));
        }
        // The old movie, and nothing beside it but the leftover.
        EXPECT_EQ(ReadFile("full/out.mp4"), oldMovie);
        EXPECT_EQ(std::distance(fs::directory_iterator("full"), fs::directory_iterator()),
                  c.leftover ? 2 : 1);
        if (const fs::path kept = fs::path("full") / (c.leftover ? c.leftover : "");
            c.leftover && fs::exists(kept)) {
            EXPECT_EQ(ReadFile(kept), leftover);
        } else {
            EXPECT_FALSE(c.leftover) << "the leftover is gone";
        }
    }
}

/// Returns once `file` fills the last block of the file system that it is on, so that the next
/// write to it must fail, or after two minutes. It is looked at whenever it is written.
void AwaitFullDisk(const fs::path& file) {
    const int watch = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(watch, file.parent_path().c_str(), IN_MODIFY);
    const auto isFull = [&] {
        struct stat status = {};
        struct statvfs disk = {};
        return stat(file.c_str(), &status) == 0 && statvfs(file.c_str(), &disk) == 0 &&
               disk.f_bfree == 0 && status.st_size > 0 && status.st_size == status.st_blocks * 512;
    };
    while (!isFull()) {
        pollfd written = {watch, POLLIN, 0};
        if (poll(&written, 1, 120'000) <= 0) break;
        char events[4096];
        if (read(watch, events, sizeof events) <= 0) break;
    }
    close(watch);
}

TEST_F(FailingExport, ThatIsStoppedBeforeItsFailureIsUndoneReportsItAndLetsTheLeftoverGo) {
    // The host's first progress callback holds the worker until the disk has filled and the export
    // has failed, and then stops, which drops the undo that the failure queued meanwhile.
    const FullFileSystem disk("full", 3);
    if (!disk.mounted) GTEST_SKIP() << "A file system cannot be mounted here.";
    WriteFile("full/out.mp4", oldMovie);
    // Room for the old movie, this whole movie that an earlier stop left, and a page of the movie.
    const Bytes leftover((1 << 20) - 8192, 9);
    WriteFile("full/out.mp4.remux.tmp", leftover);

    Exporter host;
    zarn_engine_set_config_target_filepath(host.engine, u"full/out.mp4");
    static zarn_engine* engine = nullptr;
    static EventLog* steps = nullptr;
    static std::atomic<bool> first = true;
    engine = host.engine;
    steps = &host.steps;
    zarn_engine_set_config_media_progressed_callback(host.engine, [](int64_t, int64_t) {
        if (!first.exchange(false)) return;
        AwaitFullDisk("full/out.mp4.tmp");
        zarn_engine_stop(engine);
        steps->Add("stopped");
    });
    zarn_engine_start(host.engine);
    ASSERT_TRUE(host.steps.WaitFor("stopped"));
    EXPECT_THAT(host.Stop(), ElementsAre("error 5"));
    EXPECT_EQ(ReadFile("full/out.mp4"), oldMovie);
    EXPECT_FALSE(fs::exists("full/out.mp4.tmp"));
    ASSERT_TRUE(fs::exists("full/out.mp4.remux.tmp")) << "the leftover is gone";
    EXPECT_TRUE(ReadFile("full/out.mp4.remux.tmp") == leftover);
}

TEST_F(FailingExport, FailsAtItsStartWhenItCannotReadTheAtomsThatMarkItAsSpherical) {
    // A file that cannot be read to its end, as the kernel's attribute files, which are said to
    // hold 4096 bytes and hold a few, is found in the working directory before the library's own.
    fs::create_symlink("/sys/kernel/profiling", "udta360.data");
    for (const uint32_t audio : {ZARN_AUDIO_AAC, ZARN_AUDIO_PCM}) {
        Exporter host;
        zarn_engine_set_config_target_audio(host.engine, audio);
        EXPECT_THAT(host.Run(), ElementsAre("error 1"));
        EXPECT_THAT(host.steps.Events(), testing::Not(testing::Contains("started")));
        ExpectNothingChanged();
        EXPECT_FALSE(fs::exists("out.mp4.remux.tmp"));
    }
    fs::remove("udta360.data");
    EXPECT_EQ(Exporter().Run(), kFinished);
}

TEST_F(FailingExport, KeepsTheWholeMovieBesideTheTargetWhenTheDiskFillsAtTheVeryEnd) {
    // With sound, the size of the chunk tables would depend on how two threads take turns.
    Record("in.mp4", {.faceEdge = 42, .frames = 40, .aac = false});
    ASSERT_EQ(Exporter(ZARN_CODEC_ODHD).Run(), kFinished);
    const uintmax_t size = fs::file_size("out.mp4");
    const Bytes previous = ReadFile("out.mp4");

    Exporter host(ZARN_CODEC_ODHD);
    const FileSizeLimit limit(size - 100);
    EXPECT_THAT(host.Run(), ElementsAre("finished", "error 3"));
    EXPECT_TRUE(ReadFile("out.mp4") == previous);
    // Cut back to what it was before its header with the spherical atoms was added.
    EXPECT_LT(fs::file_size("out.mp4.tmp"), size - 100);
    EXPECT_EQ(DecodeMovie("out.mp4.tmp").size(), 40U);
}

/// The files in the working directory whose names begin with `target`.
std::vector<std::string> NamedAfter(const std::string& target) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(target)) names.push_back(name);
    }
    return names;
}

TEST_F(FailingExport, ReplacesTheTargetOnlyWithAWholeRemuxAndRemuxesAgainAtTheNextStop) {
    // Without AAC, only the remux writes sound, and the sizes do not depend on timing.
    Record("in.mp4", {.faceEdge = 42, .frames = 40, .aac = false, .spatialPcm = true});
    const uint64_t sound = BytesOfSpatialSound("in.mp4");
    const auto expectWhole = [&](const char* path) {
        EXPECT_EQ(DecodeMovie(path).size(), 40U);
        EXPECT_EQ(BytesOfSpatialSound(path), sound);
    };

    Exporter whole(ZARN_CODEC_ODHD);
    zarn_engine_set_config_target_filepath(whole.engine, u"whole.mp4");
    zarn_engine_set_config_target_audio(whole.engine, ZARN_AUDIO_PCM);
    ASSERT_EQ(whole.Run(), kFinished);
    EXPECT_THAT(NamedAfter("whole.mp4"), ElementsAre("whole.mp4"));
    expectWhole("whole.mp4");

    Exporter host(ZARN_CODEC_ODHD);
    zarn_engine_set_config_target_audio(host.engine, ZARN_AUDIO_PCM);
    zarn_engine_start(host.engine);
    ASSERT_TRUE(host.steps.WaitFor("end"));
    {
        // The video alone fits, and half the sound does not.
        const FileSizeLimit limit(fs::file_size("whole.mp4") - sound / 2);
        zarn_engine_stop(host.engine);
        ASSERT_TRUE(host.steps.WaitFor("end", 2));
    }
    EXPECT_EQ(ReadFile("out.mp4"), oldMovie);
    EXPECT_THAT(NamedAfter("out.mp4"),
                testing::UnorderedElementsAre("out.mp4", "out.mp4.tmp", "out.mp4.remux.tmp"));
    EXPECT_EQ(DecodeMovie("out.mp4.tmp").size(), 40U);

    EXPECT_THAT(host.Stop(), ElementsAre("finished", "error 3"));
    EXPECT_THAT(NamedAfter("out.mp4"), ElementsAre("out.mp4"));
    expectWhole("out.mp4");
}

TEST_F(FailingExport, FailsEveryStopOnceTheRecordingHasChangedIfOnlyInItsTime) {
    Record("in.mp4", {.faceEdge = 42, .frames = 40, .spatialPcm = true});
    const Bytes recording = ReadFile("in.mp4");
    Exporter host;
    zarn_engine_set_config_target_audio(host.engine, ZARN_AUDIO_PCM);
    zarn_engine_start(host.engine);
    ASSERT_TRUE(host.steps.WaitFor("end"));
    fs::last_write_time("in.mp4", fs::last_write_time("in.mp4") + std::chrono::seconds(1));
    zarn_engine_stop(host.engine);
    ASSERT_TRUE(host.steps.WaitFor("end", 2));
    // The destroy stops again.
    EXPECT_THAT(host.Stop(), ElementsAre("finished", "error 3", "error 3"));
    EXPECT_EQ(ReadFile("out.mp4"), oldMovie);
    EXPECT_EQ(DecodeMovie("out.mp4.tmp").size(), 40U);  // The movie without its sound.
    EXPECT_TRUE(ReadFile("in.mp4") == recording);
}

TEST_F(FailingExport, GoesOnFromTheFailedStepAtTheNextStop) {
    Exporter host;
    zarn_engine_start(host.engine);
    ASSERT_TRUE(host.steps.WaitFor("end"));
    fs::remove("out.mp4");
    fs::create_directory("out.mp4");
    zarn_engine_stop(host.engine);
    ASSERT_TRUE(host.steps.WaitFor("end", 2));

    fs::remove("out.mp4");
    EXPECT_THAT(host.Stop(), ElementsAre("finished", "error 3"));
    EXPECT_EQ(DecodeMovie("out.mp4").size(), 40U);
}

TEST_F(FailingExport, DoesNotPassATruncatedRecordingOffAsWhole) {
    MoveIndexToFront("in.mp4");
    // The video lies before the sound: the first cut takes sound alone, the second pictures too.
    const auto tracks = Movie::Demuxer("in.mp4").Tracks();
    const uint64_t lastSound = tracks.at(2).samples.back().fileOffset;
    ASSERT_LT(tracks[1].samples.back().fileOffset, lastSound);
    for (const uint64_t left : {lastSound, tracks[0].samples.at(20).fileOffset}) {
        fs::resize_file("in.mp4", left);
        EXPECT_THAT(Exporter().Run(), ElementsAre("error 3"));
        ExpectNothingChanged();
    }
}

TEST_F(FailingExport, NeverWritesOverTheRecording) {
    const Bytes recording = ReadFile("in.mp4");
    fs::create_symlink("in.mp4", "symbolic");
    fs::create_hard_link("in.mp4", "hard");
    fs::create_symlink("in.mp4", "beside.tmp");
    fs::create_symlink("in.mp4", "remuxed.remux.tmp");
    for (const char16_t* target :
         {u"in.mp4", u"./in.mp4", u"symbolic", u"hard", u"beside", u"remuxed", u"no/folder"}) {
        Exporter host;
        zarn_engine_set_config_target_filepath(host.engine, target);
        EXPECT_THAT(host.Run(), ElementsAre("error 14"));
    }
    EXPECT_TRUE(ReadFile("in.mp4") == recording);
    for (const char* link : {"symbolic", "hard", "beside.tmp", "remuxed.remux.tmp"}) {
        fs::remove(link);
    }
}

TEST_F(FailingExport, LeavesATargetThatAnotherEngineIsWritingToIt) {
    Record("in.mp4", {.faceEdge = 42, .frames = 60});
    Exporter<0> first;
    zarn_engine_start(first.engine);
    ASSERT_TRUE(first.steps.WaitFor("progress"));

    Exporter<1> second;
    EXPECT_THAT(second.Run(), ElementsAre("error 14"));
    EXPECT_THAT(second.steps.Events(), testing::Not(testing::Contains("started")));
    EXPECT_EQ(first.Run(), kFinished);
    EXPECT_EQ(DecodeMovie("out.mp4").size(), 60U);
}

/// Creates a file with `bytes`, and holds it as an export that is writing it would.
class HeldFile {
public:
    HeldFile(const char* path, const Bytes& bytes) {
        WriteFile(path, bytes);
        descriptor = open(path, O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(flock(descriptor, LOCK_EX | LOCK_NB), 0);
    }
    ~HeldFile() { close(descriptor); }

    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

private:
    int descriptor = -1;
};

TEST_F(FailingExport, TakesOverWhatACrashedExportLeftButNotWhatAnotherHolds) {
    Record("in.mp4", {.faceEdge = 42, .frames = 40, .spatialPcm = true});
    const Bytes leftover = {4, 5, 6};
    for (const char* side : {"out.mp4.tmp", "out.mp4.remux.tmp"}) {
        auto held = std::make_unique<HeldFile>(side, leftover);
        Exporter host;
        zarn_engine_set_config_target_audio(host.engine, ZARN_AUDIO_PCM);
        EXPECT_THAT(host.Run(), ElementsAre("error 14")) << side;
        EXPECT_EQ(ReadFile("out.mp4"), oldMovie);
        EXPECT_EQ(ReadFile(side), leftover);

        held.reset();  // As when the process that held it has ended.
        Exporter again;
        zarn_engine_set_config_target_audio(again.engine, ZARN_AUDIO_PCM);
        EXPECT_EQ(again.Run(), kFinished) << side;
        EXPECT_EQ(DecodeMovie("out.mp4").size(), 40U);
        EXPECT_FALSE(fs::exists(side));
        WriteFile("out.mp4", oldMovie);
    }
}

TEST_F(FailingExport, RefusesAPathThatIsNotUtf16) {
    // Where each would be written if its broken surrogates stood for U+FFFD.
    fs::create_directory("movies");
    fs::copy_file("in.mp4", "in\uFFFD.mp4");
    const struct {
        const char16_t* source;
        const char16_t* target;
        const char* failure;
    } cases[] = {
        {u"in.mp4", u"movies/\xD800x.mp4", "error 14"},
        {u"in.mp4", u"movies/x\xDC00.mp4", "error 14"},
        {u"in.mp4", u"movies/\xDC00\xD800.mp4", "error 14"},
        {u"in\xD800.mp4", u"out.mp4", "error 13"},
    };
    for (const auto& c : cases) {
        Exporter host;
        zarn_engine_set_config_input_filepath(host.engine, c.source);
        zarn_engine_set_config_target_filepath(host.engine, c.target);
        EXPECT_THAT(host.Run(), ElementsAre(c.failure));
        EXPECT_TRUE(fs::is_empty("movies"));
        ExpectNothingChanged();
    }
}

TEST_F(FailingExport, RefusesTheSizesThatCanEncodeRefuses) {
    const struct {
        uint32_t codec, width, height;
        const char* failure;
    } cases[] = {
        {ZARN_CODEC_H264, 5760, 2880, "error 5"},       {ZARN_CODEC_H264, 255, 128, "error 5"},
        {ZARN_CODEC_HEVC, 16384, 8192, "error 5"},      {ZARN_CODEC_ODHD, 1000, 500, "error 5"},
        {ZARN_CODEC_ODHD, 65536 + 256, 128, "error 5"}, {3, 256, 128, "error 32769"},
    };
    for (const auto& c : cases) {
        Exporter host(c.codec);
        EXPECT_EQ(zarn_engine_can_encode(host.engine),
                  c.codec == 3 ? ZARN_ERROR_NO_ENCODER : ZARN_OK);
        zarn_engine_set_config_target_resolution(host.engine, c.width, c.height);
        EXPECT_EQ(zarn_engine_can_encode(host.engine), ZARN_ERROR_NO_ENCODER);

        zarn_engine_start(host.engine);
        ASSERT_TRUE(host.steps.WaitFor("end", c.codec == 3 ? 3 : 2));
        EXPECT_EQ(host.Stop().back(), c.failure);
        ExpectNothingChanged();
    }
}

}  // namespace
}  // namespace ZARN
