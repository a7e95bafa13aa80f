// In a folder that every user may write to but where each may remove or replace only their own
// files, as /tmp is, another user's file beside the target never keeps an export's movie from its
// place, and one at the target changes no name until the export may replace it. A start that a
// side file refuses, there or in the exporter's own folder, and as root of a user namespace of its
// own too, leaves both side paths as it found them. Where a user namespace shows the exporter as
// the overflow id, as it shows every user that it does not map, the side files that the start makes
// are the exporter's own all the same.

#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <gmock/gmock.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "api/export/exporter.h"
#include "stopping_host.h"
#include "support/files.h"
#include "support/playback/playback.h"
#include "support/recorder/recorder.h"
#include "support/scratch_directory.h"
#include "support/users.h"
#include "zarn/zarn.h"

namespace ZARN {
namespace {

using namespace Testing;
using Namespace = StoppingHost::Options::Namespace;
namespace fs = std::filesystem;

/// Two users that own nothing else.
constexpr uid_t kExporter = 61001;
constexpr uid_t kOther = 61002;
constexpr int kFrames = 12;

const Bytes kOldMovie = {1, 2, 3};
const Bytes kLeftover(700, 9);

constexpr uint32_t kCodecs[] = {ZARN_CODEC_H264, ZARN_CODEC_ODHD};
constexpr uint32_t kAudioModes[] = {ZARN_AUDIO_AAC, ZARN_AUDIO_PCM};
constexpr const char* kSidePaths[] = {"out.mp4.tmp", "out.mp4.remux.tmp"};

/// The side file that the stop renames onto the target: with PCM sound the remux, else the movie.
std::string RenamedSidePath(uint32_t audio) {
    return audio == ZARN_AUDIO_PCM ? "out.mp4.remux.tmp" : "out.mp4.tmp";
}

/// The other, which the export writes with PCM sound, and else only takes over.
std::string UnrenamedSidePath(uint32_t audio) {
    return audio == ZARN_AUDIO_PCM ? "out.mp4.tmp" : "out.mp4.remux.tmp";
}

std::string Describe(uint32_t codec, uint32_t audio, const std::string& side) {
    return std::string(codec == ZARN_CODEC_ODHD ? "ODHD" : "H.264") +
           (audio == ZARN_AUDIO_PCM ? " with PCM" : " with AAC") + ", at " + side;
}

bool Succeeded(pid_t child) {
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

/// Whether `user` may look into `folder` and every folder above it, as the exporting host must
/// to find the library's data files.
bool CanReach(uid_t user, const fs::path& folder) {
    const pid_t child = fork();
    if (child == 0) {
        _exit(BecomeUser(user) && access(folder.c_str(), X_OK) == 0 ? 0 : 1);
    }
    return Succeeded(child);
}

/// Whether `user` may make a user namespace of its own, as the host then does.
bool MayHaveANamespaceOfItsOwn(uid_t user) {
    const pid_t child = fork();
    if (child == 0) {
        if (!BecomeUser(user)) _exit(1);
        // A child forked from a test under a sanitizer may run a thread of the sanitizer's, which
        // keeps it from moving into a namespace itself, so the namespace is given to a new child
        // that ends at once, through the system alone.
        const long made =
            syscall(SYS_clone, CLONE_NEWUSER | SIGCHLD, nullptr, nullptr, nullptr, nullptr);
        if (made == 0) syscall(SYS_exit_group, 0);
        _exit(made > 0 && Succeeded(static_cast<pid_t>(made)) ? 0 : 1);
    }
    return Succeeded(child);
}

class SharedFolder : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "only root can export as one user beside another";
        if (!CanReach(kExporter, fs::path(ZARN_STOPPING_HOST).parent_path())) {
            GTEST_SKIP() << "another user cannot reach the library's build";
        }
        using fs::perms;
        fs::permissions(scratch.Path(), perms::owner_all | perms::group_read | perms::group_exec |
                                            perms::others_read | perms::others_exec);
        fs::create_directory(folder);
        fs::permissions(folder, perms::all | perms::sticky_bit);
        Record(folder / "in.mp4", {.faceEdge = 42, .frames = kFrames, .spatialPcm = true});
    }

    /// A file of the other user, which the exporter may read but not write.
    void WriteOthers(const char* name, const Bytes& bytes) const {
        WriteOwned(name, bytes, kOther,
                   fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                       fs::perms::others_read);
    }

    void WriteOwned(const std::string& name, const Bytes& bytes, uid_t owner,
                    fs::perms mode) const {
        WriteFile(folder / name, bytes);
        ASSERT_EQ(chown((folder / name).c_str(), owner, owner), 0);
        fs::permissions(folder / name, mode);
    }

    StoppingHost::Outcome Export(uint32_t codec, uint32_t audio,
                                 std::optional<uid_t> user = kExporter,
                                 Namespace space = Namespace::None) const {
        return ExportIn(folder, {.codec = codec, .audio = audio, .user = user, .space = space});
    }

    /// That the start was refused, and left nothing but the recording and `side`, holding `bytes`.
    void ExpectRefused(const StoppingHost::Outcome& outcome, const std::string& side,
                       const Bytes& bytes) const {
        ExpectRefused(outcome, {{side, bytes}});
    }

    /// The same, of each of `left` with the bytes that it holds.
    void ExpectRefused(const StoppingHost::Outcome& outcome,
                       const std::map<std::string, Bytes>& left) const {
        EXPECT_TRUE(outcome.ended);
        EXPECT_THAT(outcome.errors,
                    testing::AllOf(testing::Not(testing::IsEmpty()), testing::Each("error 14")));
        std::set<std::string> names = {"in.mp4"};
        for (const auto& [side, bytes] : left) {
            const bool there = fs::exists(folder / side);
            EXPECT_TRUE(there) << side;
            if (there) {
                EXPECT_EQ(ReadFile(folder / side), bytes) << side;
            }
            names.insert(side);
        }
        EXPECT_EQ(Names(), names);
    }

    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    const ScratchDirectory scratch;
    const fs::path folder = scratch / "shared";
};

TEST_F(SharedFolder, AnotherUsersLeftoverThatTheExportCannotRemoveIsLeftAsItIs) {
    WriteOthers("out.mp4.remux.tmp", kLeftover);
    // The second export replaces the first one's movie, over the same leftover.
    for (const uint32_t codec : {ZARN_CODEC_H264, ZARN_CODEC_ODHD}) {
        SCOPED_TRACE(codec == ZARN_CODEC_ODHD ? "ODHD" : "H.264");
        const StoppingHost::Outcome outcome = Export(codec, ZARN_AUDIO_AAC);
        EXPECT_TRUE(outcome.ended);
        EXPECT_THAT(outcome.errors, testing::IsEmpty());
        EXPECT_EQ(DecodeMovie(folder / "out.mp4").size(), size_t{kFrames});
        EXPECT_EQ(ReadFile(folder / "out.mp4.remux.tmp"), kLeftover);
        EXPECT_EQ(Names(), (std::set<std::string>{"in.mp4", "out.mp4", "out.mp4.remux.tmp"}));
    }
}

TEST_F(SharedFolder, AnotherUsersTargetKeepsEverySideFileUntilTheExportMayReplaceIt) {
    const struct {
        const char* exporter;
        uint32_t audio;
        bool leftover;  ///< Another user's, at the remux side path, which only PCM would write.
    } exports[] = {
        {"AAC over a leftover", ZARN_AUDIO_AAC, true},
        {"PCM", ZARN_AUDIO_PCM, false},
    };
    for (const auto& e : exports) {
        SCOPED_TRACE(e.exporter);
        WriteOthers("out.mp4", kOldMovie);
        if (e.leftover) WriteOthers("out.mp4.remux.tmp", kLeftover);
        const StoppingHost::Outcome refused = Export(ZARN_CODEC_H264, e.audio);
        EXPECT_TRUE(refused.ended);
        EXPECT_THAT(refused.errors,
                    testing::AllOf(testing::Not(testing::IsEmpty()), testing::Each("error 3")));
        EXPECT_EQ(ReadFile(folder / "out.mp4"), kOldMovie);
        EXPECT_EQ(Names(),
                  (std::set<std::string>{"in.mp4", "out.mp4", "out.mp4.remux.tmp", "out.mp4.tmp"}));
        EXPECT_EQ(DecodeMovie(folder / "out.mp4.tmp").size(), size_t{kFrames});
        if (e.leftover) {
            EXPECT_EQ(ReadFile(folder / "out.mp4.remux.tmp"), kLeftover);
        } else {
            EXPECT_EQ(BytesOfSpatialSound(folder / "out.mp4.remux.tmp"),
                      BytesOfSpatialSound(folder / "in.mp4"));
        }

        // Once the target is the exporter's own, the next export takes over what the first left.
        ASSERT_EQ(chown((folder / "out.mp4").c_str(), kExporter, kExporter), 0);
        const StoppingHost::Outcome allowed = Export(ZARN_CODEC_H264, e.audio);
        EXPECT_THAT(allowed.errors, testing::IsEmpty());
        EXPECT_EQ(DecodeMovie(folder / "out.mp4").size(), size_t{kFrames});
        std::set<std::string> names = {"in.mp4", "out.mp4"};
        if (e.leftover) names.insert("out.mp4.remux.tmp");
        EXPECT_EQ(Names(), names);
        for (const char* name : {"out.mp4", "out.mp4.tmp", "out.mp4.remux.tmp"}) {
            fs::remove(folder / name);
        }
    }
}

TEST_F(SharedFolder, RefusesAnotherUsersLeftoverThatTheStopCouldNeverRenameAndTakesOverTheOther) {
    // Anyone may write to it, but in this folder only its owner, or the folder's, may rename it.
    const auto writable =
        fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec & ~fs::perms::others_exec;
    for (const uid_t owner : {uid_t{0}, kOther}) {
        for (const uint32_t codec : kCodecs) {
            for (const uint32_t audio : kAudioModes) {
                for (const std::string side : kSidePaths) {
                    SCOPED_TRACE(Describe(codec, audio, side) + (owner == 0 ? ", root's" : ""));
                    WriteOwned(side, kLeftover, owner, writable);
                    const StoppingHost::Outcome outcome = Export(codec, audio);
                    if (side == RenamedSidePath(audio)) {
                        ExpectRefused(outcome, side, kLeftover);
                    } else {
                        // The stop cannot remove it either, and lets it go.
                        EXPECT_TRUE(outcome.ended);
                        EXPECT_THAT(outcome.errors, testing::IsEmpty());
                        EXPECT_EQ(DecodeMovie(folder / "out.mp4").size(), size_t{kFrames});
                        EXPECT_EQ(Names(), (std::set<std::string>{"in.mp4", "out.mp4", side}));
                        fs::remove(folder / "out.mp4");
                        // It then refuses the next export whose stop would rename it.
                        const Bytes left = ReadFile(folder / side);
                        const uint32_t other =
                            audio == ZARN_AUDIO_PCM ? ZARN_AUDIO_AAC : ZARN_AUDIO_PCM;
                        ASSERT_EQ(RenamedSidePath(other), side);
                        ExpectRefused(Export(codec, other), side, left);
                    }
                    fs::remove(folder / side);
                }
            }
        }
    }
}

TEST_F(SharedFolder, TakesOverALeftoverAtTheRenamedSidePathWhereTheExportMayRenameIt) {
    constexpr auto kWritable = fs::perms::owner_read | fs::perms::owner_write |
                               fs::perms::group_read | fs::perms::group_write |
                               fs::perms::others_read | fs::perms::others_write;
    const struct {
        const char* leftover;
        uid_t owner;
        /// Of the folder, which stays root's otherwise.
        std::optional<uid_t> folderOwner;
        /// Who exports; root may rename any file, having CAP_FOWNER.
        std::optional<uid_t> exporter;
    } cases[] = {
        {"the exporter's own", kExporter, std::nullopt, kExporter},
        {"root's, in the exporter's folder", 0, kExporter, kExporter},
        {"the other user's, in the exporter's folder", kOther, kExporter, kExporter},
        {"the other user's, exported by root", kOther, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        for (const uint32_t audio : kAudioModes) {
            const std::string side = RenamedSidePath(audio);
            SCOPED_TRACE(std::string(c.leftover) + ", " + Describe(ZARN_CODEC_H264, audio, side));
            if (c.folderOwner) {
                ASSERT_EQ(chown(folder.c_str(), *c.folderOwner, *c.folderOwner), 0);
            }
            WriteOwned(side, kLeftover, c.owner, kWritable);
            const StoppingHost::Outcome outcome = Export(ZARN_CODEC_H264, audio, c.exporter);
            EXPECT_THAT(outcome.errors, testing::IsEmpty());
            EXPECT_EQ(DecodeMovie(folder / "out.mp4").size(), size_t{kFrames});
            EXPECT_EQ(Names(), (std::set<std::string>{"in.mp4", "out.mp4"}));
            fs::remove(folder / "out.mp4");
            ASSERT_EQ(chown(folder.c_str(), 0, 0), 0);
        }
    }
}

TEST_F(SharedFolder, RefusesALeftoverAtTheRenamedSidePathInAFolderThatTheExporterMayNotWrite) {
    // Not sticky: the folder's own permissions are what keep the exporter from renaming.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    for (const uint32_t audio : kAudioModes) {
        const std::string side = RenamedSidePath(audio);
        SCOPED_TRACE(Describe(ZARN_CODEC_H264, audio, side));
        WriteOwned(side, kLeftover, kExporter, fs::perms::owner_read | fs::perms::owner_write);
        ExpectRefused(Export(ZARN_CODEC_H264, audio), side, kLeftover);
        fs::remove(folder / side);
    }
}

TEST_F(SharedFolder, ARefusedStartLeavesTheLeftoverAtTheSidePathThatItsStopRenamesAsItFoundIt) {
    using fs::perms;
    const Bytes refused = {5, 5, 5};
    const struct {
        const char* folder;
        /// Whose folder it is, root's being sticky, and whose the refused file is: its owner's.
        uid_t owner;
        perms readOnly;
        perms unreadable;
    } folders[] = {
        {"in the exporter's own folder", kExporter,
         perms::owner_read | perms::group_read | perms::others_read, perms::none},
        {"in root's sticky folder", 0,
         perms::owner_read | perms::owner_write | perms::group_read | perms::others_read,
         perms::owner_read | perms::owner_write},
    };
    for (const auto& f : folders) {
        if (f.owner != 0) {
            ASSERT_EQ(chown(folder.c_str(), f.owner, f.owner), 0);
            fs::permissions(folder, perms::owner_all | perms::group_read | perms::group_exec |
                                        perms::others_read | perms::others_exec);
        }
        for (const uint32_t audio : kAudioModes) {
            for (const bool readable : {true, false}) {
                const std::string renamed = RenamedSidePath(audio);
                const std::string other = UnrenamedSidePath(audio);
                SCOPED_TRACE(std::string(readable ? "a read-only file " : "an unreadable file ") +
                             f.folder + ", " + Describe(ZARN_CODEC_H264, audio, other));
                WriteOwned(renamed, kLeftover, kExporter,
                           perms::owner_read | perms::owner_write | perms::group_read |
                               perms::others_read);
                WriteOwned(other, refused, f.owner, readable ? f.readOnly : f.unreadable);
                const StoppingHost::Outcome outcome = Export(ZARN_CODEC_H264, audio);
                // The export must read what it takes over, and write it too where it writes it.
                if (!readable || audio == ZARN_AUDIO_PCM) {
                    ExpectRefused(outcome, {{renamed, kLeftover}, {other, refused}});
                } else {
                    // Taken over, and removed where the exporter may remove it.
                    EXPECT_THAT(outcome.errors, testing::IsEmpty());
                    EXPECT_EQ(DecodeMovie(folder / "out.mp4").size(), size_t{kFrames});
                    std::set<std::string> names = {"in.mp4", "out.mp4"};
                    if (f.owner == 0) {
                        names.insert(other);
                        EXPECT_EQ(ReadFile(folder / other), refused);
                    }
                    EXPECT_EQ(Names(), names);
                }
                for (const std::string& name : {renamed, other, std::string("out.mp4")}) {
                    fs::remove(folder / name);
                }
            }
        }
        ASSERT_EQ(chown(folder.c_str(), 0, 0), 0);
        fs::permissions(folder, perms::all | perms::sticky_bit);
    }
}

TEST_F(SharedFolder, RefusesInAUserNamespaceAnotherUsersLeftoverThatTheStopCouldNeverRename) {
    if (!MayHaveANamespaceOfItsOwn(kExporter)) {
        GTEST_SKIP() << "this system lets no user make a user namespace of its own";
    }
    // The exporter is root in its namespace, with CAP_FOWNER there, which the kernel honours for
    // no file whose owner the namespace does not map.
    const auto writable =
        fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec & ~fs::perms::others_exec;
    for (const uint32_t audio : kAudioModes) {
        const std::string side = RenamedSidePath(audio);
        for (const uid_t owner : {uid_t{0}, kOther}) {
            SCOPED_TRACE(Describe(ZARN_CODEC_H264, audio, side) + (owner == 0 ? ", root's" : ""));
            WriteOwned(side, kLeftover, owner, writable);
            ExpectRefused(Export(ZARN_CODEC_H264, audio, kExporter, Namespace::AsRoot), side,
                          kLeftover);
            fs::remove(folder / side);
        }
        // Its own, which it may rename, it takes over.
        SCOPED_TRACE(Describe(ZARN_CODEC_H264, audio, side) + ", the exporter's own");
        WriteOwned(side, kLeftover, kExporter, writable);
        const StoppingHost::Outcome outcome =
            Export(ZARN_CODEC_H264, audio, kExporter, Namespace::AsRoot);
        EXPECT_THAT(outcome.errors, testing::IsEmpty());
        EXPECT_EQ(DecodeMovie(folder / "out.mp4").size(), size_t{kFrames});
        EXPECT_EQ(Names(), (std::set<std::string>{"in.mp4", "out.mp4"}));
        fs::remove(folder / "out.mp4");
    }
}

TEST_F(SharedFolder,
       TellsTheExportersOwnFilesFromOthersInAUserNamespaceThatShowsItAsTheOverflowId) {
    if (!MayHaveANamespaceOfItsOwn(kExporter)) {
        GTEST_SKIP() << "this system lets no user make a user namespace of its own";
    }
    // There the exporter and root, whom the namespace does not map, both read as the overflow id,
    // and the exporter has CAP_FOWNER, which the kernel honours for no unmapped owner.
    const auto writable =
        fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec & ~fs::perms::others_exec;
    const struct {
        const char* leftover;
        uid_t owner;  ///< Of the leftover, if there is one.
        bool atTheRenamedPath;
    } leftovers[] = {
        {"no leftover", 0, false},
        {"the exporter's own leftover at the other side path", kExporter, false},
        {"the exporter's own leftover at the renamed side path", kExporter, true},
        {"root's leftover at the renamed side path", 0, true},
    };
    for (const auto& l : leftovers) {
        for (const uint32_t audio : kAudioModes) {
            const std::string side =
                l.atTheRenamedPath ? RenamedSidePath(audio) : UnrenamedSidePath(audio);
            SCOPED_TRACE(std::string(l.leftover) + ", " + Describe(ZARN_CODEC_H264, audio, side));
            const bool leftover = l.owner == kExporter || l.atTheRenamedPath;
            if (leftover) WriteOwned(side, kLeftover, l.owner, writable);
            const StoppingHost::Outcome outcome =
                Export(ZARN_CODEC_H264, audio, kExporter, Namespace::AsOverflowId);
            if (l.owner == 0 && leftover) {
                // The stop could never rename it.
                ExpectRefused(outcome, side, kLeftover);
            } else {
                EXPECT_TRUE(outcome.ended);
                EXPECT_THAT(outcome.errors, testing::IsEmpty());
                EXPECT_EQ(Names(), (std::set<std::string>{"in.mp4", "out.mp4"}));
                if (fs::exists(folder / "out.mp4")) {
                    EXPECT_EQ(DecodeMovie(folder / "out.mp4").size(), size_t{kFrames});
                }
            }
            for (const char* name : {"out.mp4", "out.mp4.tmp", "out.mp4.remux.tmp"}) {
                fs::remove(folder / name);
            }
        }
    }
}

}  // namespace
}  // namespace ZARN
