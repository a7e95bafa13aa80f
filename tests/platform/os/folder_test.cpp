#include "platform/os/folder.h"

#include <filesystem>
#include <functional>
#include <optional>

#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "api/export/open_count.h"
#include "support/files.h"
#include "support/scratch_directory.h"

namespace ZARN::Platform {
namespace {

using Testing::Bytes;
namespace fs = std::filesystem;

TEST(Folder, KeepsWorkingInTheFolderThatItOpenedAfterThatIsMoved) {
    const Testing::ScratchDirectory scratch;
    fs::create_directory(scratch / "x");
    Folder folder;
    ASSERT_FALSE(folder.Open(scratch / "x"));
    fs::rename(scratch / "x", scratch / "moved");
    fs::create_directory(scratch / "x");

    File file;
    ASSERT_FALSE(file.OpenAt(folder, "a", File::Mode::Replace, File::Accept::SoleFile));
    EXPECT_FALSE(folder.Rename("a", "b"));
    EXPECT_TRUE(folder.Names("b", file));
    EXPECT_FALSE(folder.Flush());
    EXPECT_TRUE(fs::exists(scratch / "moved/b"));
    EXPECT_FALSE(folder.Remove("b"));
    EXPECT_TRUE(fs::is_empty(scratch / "moved"));
    EXPECT_TRUE(fs::is_empty(scratch / "x"));
}

TEST(Folder, OpensAFolderAndNothingElse) {
    const Testing::ScratchDirectory scratch;
    Testing::WriteFile(scratch / "file", Bytes{1});
    Folder folder;
    EXPECT_FALSE(folder.Open(scratch.Path()));
    EXPECT_FALSE(folder.Flush());
    EXPECT_EQ(folder.Open(scratch / "file"), std::errc::not_a_directory);
    EXPECT_EQ(folder.Open(scratch / "missing"), std::errc::no_such_file_or_directory);
    EXPECT_TRUE(folder.Flush());  // A folder that could not be opened flushes nothing.
}

TEST(Folder, TellsWhetherANameIsAFileItselfAndWhetherItIsHeld) {
    const Testing::ScratchDirectory scratch;
    Folder folder;
    ASSERT_FALSE(folder.Open(scratch.Path()));
    File file;
    ASSERT_FALSE(file.OpenAt(folder, "file", File::Mode::Replace));
    fs::create_symlink("file", scratch / "link");
    fs::create_hard_link(scratch / "file", scratch / "hard");
    Testing::WriteFile(scratch / "other", Bytes{1});

    EXPECT_TRUE(folder.Names("file", file));
    EXPECT_TRUE(folder.Names("hard", file));  // one file of two names
    EXPECT_FALSE(folder.Names("link", file));
    EXPECT_FALSE(folder.Names("other", file));
    EXPECT_FALSE(folder.Names("missing", file));

    EXPECT_FALSE(folder.IsLockedFile("file"));
    ASSERT_TRUE(file.TryLock());
    EXPECT_TRUE(folder.IsLockedFile("file"));
    EXPECT_FALSE(folder.IsLockedFile("link"));  // a link is not followed
    EXPECT_FALSE(folder.IsLockedFile("other"));
    EXPECT_FALSE(folder.IsLockedFile("missing"));
    EXPECT_EQ(folder.StatusOf("link")->kind, FileStatus::Kind::Link);
    EXPECT_EQ(folder.StatusOfFollowed("link")->kind, FileStatus::Kind::Regular);
}

TEST(Folder, LooksAtTheLockOfARegularFileAloneAndOpensNothingElse) {
    const Testing::ScratchDirectory scratch;
    Folder folder;
    ASSERT_FALSE(folder.Open(scratch.Path()));
    ASSERT_EQ(mkfifo((scratch / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(mknod((scratch / "device").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);  // /dev/null
    for (const char* node : {"pipe", "device"}) {
        Testing::OpenCount opens(scratch / node);
        EXPECT_FALSE(folder.IsLockedFile(node)) << node;
        EXPECT_EQ(opens.Count(), 0) << node;
    }
}

/// Two users that own nothing else.
constexpr uid_t kUser = 61001;
constexpr uid_t kOther = 61002;

/// Who judges: a user, or root with or without the right to act as any file's owner.
struct Judge {
    std::optional<uid_t> user;
    bool withoutFowner = false;
};

/// Runs `body` in a child process that has become `judge`, and returns what it returns, or -1.
int RunAs(const Judge& judge, const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        bool became = true;
        if (judge.user) {
            became = setgroups(0, nullptr) == 0 &&
                     setresgid(*judge.user, *judge.user, *judge.user) == 0 &&
                     setresuid(*judge.user, *judge.user, *judge.user) == 0;
        }
        if (judge.withoutFowner) {
            __user_cap_header_struct header = {.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
            __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
            became = became && syscall(SYS_capget, &header, sets) == 0;
            sets[0].effective &= ~(1u << CAP_FOWNER);
            became = became && syscall(SYS_capset, &header, sets) == 0;
        }
        _exit(became ? body() : 100);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)
               ? WEXITSTATUS(status)
               : -1;
}

/// A file of `owner` that anyone may write, at `path`.
void WriteOwned(const fs::path& path, uid_t owner) {
    Testing::WriteFile(path, Bytes{1});
    ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write |
                              fs::perms::others_write | fs::perms::owner_read |
                              fs::perms::group_read | fs::perms::others_read);
}

/// Done once the folder and the file are open, so that the folder's path, or the file's name,
/// then leads to another that the user owns.
void ReplaceTheFolder(const fs::path& folder) {
    fs::rename(folder, folder.string() + ".moved");
    fs::create_directory(folder);
    ASSERT_EQ(chown(folder.c_str(), kUser, kUser), 0);
    WriteOwned(folder / "a", kUser);
}

void ReplaceTheFileWithOneOf(const fs::path& folder, uid_t owner) {
    WriteOwned(folder / "b", owner);
    fs::rename(folder / "b", folder / "a");
}

TEST(Folder, TellsWhetherItMayRenameAFileAsTheKernelJudgesItOnTheFolderAndTheFileThatAreOpen) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can judge as one user beside another";
    const auto sticky = fs::perms::all | fs::perms::sticky_bit;
    const auto readOnly = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
    const auto unsearchable = fs::perms::all & ~fs::perms::others_exec;
    const Judge user{kUser};
    const Judge root{};
    const Judge rootWithoutFowner{std::nullopt, true};
    using Swap = void (*)(const fs::path& folder);
    const Swap usersFile = [](const fs::path& folder) { ReplaceTheFileWithOneOf(folder, kUser); };
    const Swap othersFile = [](const fs::path& folder) { ReplaceTheFileWithOneOf(folder, kOther); };
    const struct {
        const char* situation;
        fs::perms folderMode;
        uid_t folderOwner;
        uid_t fileOwner;
        Judge judge;
        Swap swap;
        bool mayRename;
    } cases[] = {
        {"another user's file in a sticky folder", sticky, 0, kOther, user, nullptr, false},
        {"root's file in a sticky folder", sticky, 0, 0, user, nullptr, false},
        {"the user's own file in a sticky folder", sticky, 0, kUser, user, nullptr, true},
        {"another's file in the user's sticky folder", sticky, kUser, kOther, user, nullptr, true},
        {"another's file in a folder that is not sticky", fs::perms::all, 0, kOther, user, nullptr,
         true},
        {"own file in a folder that it may not write", readOnly, 0, kUser, user, nullptr, false},
        {"own file in a folder that it may not search", unsearchable, 0, kUser, user, nullptr,
         false},
        {"another's file in another's sticky folder, for root", sticky, kUser, kOther, root,
         nullptr, true},
        {"the same for root without CAP_FOWNER", sticky, kUser, kOther, rootWithoutFowner, nullptr,
         false},
        {"a sticky folder whose path then leads to the user's", sticky, 0, kOther, user,
         ReplaceTheFolder, false},
        {"another's file whose name then leads to the user's", sticky, 0, kOther, user, usersFile,
         false},
        {"own file whose name then leads to another's", sticky, 0, kUser, user, othersFile, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        const Testing::ScratchDirectory scratch;
        const fs::path path = scratch / "shared";
        fs::create_directory(path);
        WriteOwned(path / "a", c.fileOwner);
        ASSERT_EQ(chown(path.c_str(), c.folderOwner, c.folderOwner), 0);
        fs::permissions(path, c.folderMode);
        Folder folder;
        File file;
        ASSERT_FALSE(folder.Open(path));
        ASSERT_FALSE(file.OpenAt(folder, "a", File::Mode::Read));
        if (c.swap) c.swap(path);

        // Where the name still names the file, the kernel is asked too, by a rename of it.
        const bool named = folder.Names("a", file);
        const int judged = RunAs(c.judge, [&] {
            const bool may = folder.MayRenameFrom(file);
            const bool renamed = named && !folder.Rename("a", "renamed");
            return (may ? 1 : 0) | (!named || may == renamed ? 0 : 2);
        });
        ASSERT_GE(judged, 0);
        ASSERT_NE(judged, 100) << "cannot become the judge";
        EXPECT_EQ((judged & 1) != 0, c.mayRename);
        EXPECT_EQ(judged & 2, 0) << "the kernel judged otherwise";
    }
}

}  // namespace
}  // namespace ZARN::Platform
