#include "platform/os/folder.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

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
#include "support/users.h"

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

/// The user namespace in which a judge is: the system's, or one of its own in which the judge has
/// every capability, as in a rootless container, and its user has the id 0, the overflow id, or no
/// id at all, or the id 0 beside the other user's, 1, but with no group but its own.
enum class Namespace { System, OwnAsRoot, OwnAsOverflow, OwnUnmapped, OwnWithTheOthersUser };

/// Who judges: a user, or root, with or without the right to act as any file's owner.
struct Judge {
    std::optional<uid_t> user;
    bool withoutFowner = false;
    Namespace space = Namespace::System;
};

bool DropFowner() {
    __user_cap_header_struct header = {.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, sets) != 0) return false;
    sets[0].effective &= ~(1u << CAP_FOWNER);
    return syscall(SYS_capset, &header, sets) == 0;
}

bool Enter(Namespace space) {
    switch (space) {
        case Namespace::System: return true;
        case Namespace::OwnAsRoot: return Testing::EnterUserNamespaceOfItsOwn(0);
        case Namespace::OwnAsOverflow:
            return Testing::EnterUserNamespaceOfItsOwn(Testing::OverflowUserId());
        case Namespace::OwnUnmapped:
        case Namespace::OwnWithTheOthersUser:
            return Testing::EnterUserNamespaceOfItsOwn(std::nullopt);
    }
    return false;
}

constexpr int kCannotBecomeTheJudge = 100;

/// Maps, as root, the ids of the namespace of `child`, which maps none yet, for
/// `Namespace::OwnWithTheOthersUser`: a process may map no id but its own itself.
bool MapTheOthersUser(pid_t child) {
    const std::string folder = "/proc/" + std::to_string(child);
    std::ofstream users(folder + "/uid_map");
    users << "0 " << kUser << " 1\n1 " << kOther << " 1\n";
    users.close();
    std::ofstream groups(folder + "/gid_map");
    groups << "0 " << kUser << " 1\n";
    groups.close();
    return !users.fail() && !groups.fail();
}

/// Runs `body` in a child process that has become `judge`, and returns what it returns, or -1.
int RunAs(const Judge& judge, const std::function<int()>& body) {
    // The child tells when it is in its namespace, and is told when that namespace is mapped.
    int entered[2] = {-1, -1};
    int mapped[2] = {-1, -1};
    if (pipe(entered) != 0 || pipe(mapped) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        bool became = (!judge.user || Testing::BecomeUser(*judge.user)) && Enter(judge.space);
        char done = became ? 1 : 0;
        became = became && write(entered[1], &done, 1) == 1 && read(mapped[0], &done, 1) == 1 &&
                 done == 1 && (!judge.withoutFowner || DropFowner());
        _exit(became ? body() : kCannotBecomeTheJudge);
    }
    char done = 0;
    if (child > 0 && read(entered[0], &done, 1) == 1) {
        done = done == 1 &&
               (judge.space != Namespace::OwnWithTheOthersUser || MapTheOthersUser(child));
        [[maybe_unused]] const ssize_t told = write(mapped[1], &done, 1);
    }
    for (const int end : {entered[0], entered[1], mapped[0], mapped[1]}) close(end);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)
               ? WEXITSTATUS(status)
               : -1;
}

/// A file of `owner` that anyone may write, at `path`.
void WriteOwned(const fs::path& path, uid_t owner, std::optional<gid_t> group = std::nullopt) {
    Testing::WriteFile(path, Bytes{1});
    ASSERT_EQ(chown(path.c_str(), owner, group.value_or(owner)), 0);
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

using Swap = void (*)(const fs::path& folder);

constexpr auto kSticky = fs::perms::all | fs::perms::sticky_bit;

/// A folder of `folderOwner` with `folderMode`, holding a file "a" of `fileOwner` that `swap`, if
/// any, changes once both are open, and whether `judge` may rename it there.
struct Rename {
    const char* situation;
    fs::perms folderMode;
    uid_t folderOwner;
    uid_t fileOwner;
    Judge judge;
    Swap swap;
    bool mayRename;
    std::optional<gid_t> fileGroup = std::nullopt;  ///< The owner's when none is given.
};

void ExpectJudgedAsByTheKernel(const Rename& c) {
    SCOPED_TRACE(c.situation);
    const Testing::ScratchDirectory scratch;
    const fs::path path = scratch / "shared";
    fs::create_directory(path);
    WriteOwned(path / "a", c.fileOwner, c.fileGroup);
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
    ASSERT_NE(judged, kCannotBecomeTheJudge) << "cannot become the judge";
    EXPECT_EQ((judged & 1) != 0, c.mayRename);
    EXPECT_EQ(judged & 2, 0) << "the kernel judged otherwise";
}

TEST(Folder, TellsWhetherItMayRenameAFileAsTheKernelJudgesItOnTheFolderAndTheFileThatAreOpen) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can judge as one user beside another";
    const auto readOnly = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
    const auto unsearchable = fs::perms::all & ~fs::perms::others_exec;
    const Judge user{kUser};
    const Judge root{};
    const Judge rootWithoutFowner{std::nullopt, true};
    const Swap usersFile = [](const fs::path& folder) { ReplaceTheFileWithOneOf(folder, kUser); };
    const Swap othersFile = [](const fs::path& folder) { ReplaceTheFileWithOneOf(folder, kOther); };
    const Rename cases[] = {
        {"another user's file in a sticky folder", kSticky, 0, kOther, user, nullptr, false},
        {"root's file in a sticky folder", kSticky, 0, 0, user, nullptr, false},
        {"the user's own file in a sticky folder", kSticky, 0, kUser, user, nullptr, true},
        {"another's file in the user's sticky folder", kSticky, kUser, kOther, user, nullptr, true},
        {"another's file in a folder that is not sticky", fs::perms::all, 0, kOther, user, nullptr,
         true},
        {"own file in a folder that it may not write", readOnly, 0, kUser, user, nullptr, false},
        {"own file in a folder that it may not search", unsearchable, 0, kUser, user, nullptr,
         false},
        {"another's file in another's sticky folder, for root", kSticky, kUser, kOther, root,
         nullptr, true},
        {"the same for root without CAP_FOWNER", kSticky, kUser, kOther, rootWithoutFowner, nullptr,
         false},
        {"a sticky folder whose path then leads to the user's", kSticky, 0, kOther, user,
         ReplaceTheFolder, false},
        {"another's file whose name then leads to the user's", kSticky, 0, kOther, user, usersFile,
         false},
        {"own file whose name then leads to another's", kSticky, 0, kUser, user, othersFile, true},
    };
    for (const Rename& c : cases) ExpectJudgedAsByTheKernel(c);
}

TEST(Folder, CountsCapFownerInAUserNamespaceOnlyForAFileWhoseOwnerTheNamespaceMaps) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can judge as one user beside another";
    if (RunAs({kUser, false, Namespace::OwnAsRoot}, [] { return 0; }) != 0) {
        GTEST_SKIP() << "this system lets no user make a user namespace of its own";
    }
    // Every capability there, as the root of its namespace or where it maps no id; as the overflow
    // id, none, as a container's unprivileged user, or every one, as a user that kept them.
    const Judge asRoot{kUser, false, Namespace::OwnAsRoot};
    const Judge unmapped{kUser, false, Namespace::OwnUnmapped};
    const Judge asOverflow{kUser, true, Namespace::OwnAsOverflow};
    const Judge asOverflowWithFowner{kUser, false, Namespace::OwnAsOverflow};
    const Judge besideTheOther{kUser, false, Namespace::OwnWithTheOthersUser};
    const Rename cases[] = {
        {"root's file in root's sticky folder, for the root of a namespace that maps only the user",
         kSticky, 0, 0, asRoot, nullptr, false},
        {"another's file in root's sticky folder, the same", kSticky, 0, kOther, asRoot, nullptr,
         false},
        {"the user's own file in root's sticky folder, the same", kSticky, 0, kUser, asRoot,
         nullptr, true},
        {"another's file in the user's sticky folder, the same", kSticky, kUser, kOther, asRoot,
         nullptr, true},
        {"root's file in root's sticky folder, in a namespace that maps no id", kSticky, 0, 0,
         unmapped, nullptr, false},
        {"the user's own file in root's sticky folder, the same", kSticky, 0, kUser, unmapped,
         nullptr, true},
        {"another's file in the user's sticky folder, the same", kSticky, kUser, kOther, unmapped,
         nullptr, true},
        {"root's file in root's sticky folder, for the overflow id of its namespace", kSticky, 0, 0,
         asOverflow, nullptr, false},
        {"the user's own file in root's sticky folder, the same", kSticky, 0, kUser, asOverflow,
         nullptr, true},
        {"another's file in the user's sticky folder, the same", kSticky, kUser, kOther, asOverflow,
         nullptr, true},
        // Root and the other user, whom the namespace does not map, read as the overflow id too.
        {"root's file in root's sticky folder, for the overflow id with CAP_FOWNER", kSticky, 0, 0,
         asOverflowWithFowner, nullptr, false},
        {"another's file in root's sticky folder, the same", kSticky, 0, kOther,
         asOverflowWithFowner, nullptr, false},
        {"the user's own file in root's sticky folder, the same", kSticky, 0, kUser,
         asOverflowWithFowner, nullptr, true},
        {"another's file in root's sticky folder, for the root of a namespace that maps the "
         "other's user but not its group",
         kSticky, 0, kOther, besideTheOther, nullptr, false},
        {"the same file, of the user's own group", kSticky, 0, kOther, besideTheOther, nullptr,
         true, kUser},
    };
    for (const Rename& c : cases) ExpectJudgedAsByTheKernel(c);
}

}  // namespace
}  // namespace ZARN::Platform
