#include "platform/os/folder.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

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

}  // namespace
}  // namespace ZARN::Platform
