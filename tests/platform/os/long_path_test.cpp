// Paths longer than the system takes in one call.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/os/file.h"
#include "platform/os/folder.h"
#include "support/deep_folder.h"
#include "support/files.h"
#include "support/scratch_directory.h"

namespace ZARN::Platform {
namespace {

using Testing::Bytes;
namespace fs = std::filesystem;

/// Puts the last separator that one call could take right after "link/" in "<deep>/link/../".
constexpr size_t kDeepName = 4088;

// Opens one file by several long paths, then compares it with what the other calls find by the
// same path, so one that resolves it differently shows up.
TEST(LongPath, LeadsWhereTheSamePathInOneCallWould) {
    const Testing::ScratchDirectory scratch;
    const Testing::DeepFolder deep(scratch.Path(), kDeepName);
    // Short names work here because the DeepFolder leaves the working directory in the deep
    // folder; the standard library hands a path to the system whole, so the full one would fail.
    fs::create_directories("in/side");
    Testing::WriteFile("in/side/file", Bytes{1, 2, 3});
    fs::create_symlink("in/side", "link");
    // The relative cases lead down from the scratch directory, so it must be the working directory
    // before they are opened.
    fs::current_path(scratch.Path());
    Folder scratchFolder;
    ASSERT_FALSE(scratchFolder.Open(scratch.Path()));

    const struct {
        const char* name;
        fs::path path;
        bool inScratchFolder = false;  ///< Taken from the folder, not the working directory.
    } cases[] = {
        {"absolute", deep.Path() / "in/side/file"},
        {"relative", deep.Below() / "in/side/file"},
        {"relative to a folder", deep.Below() / "in/side/file", true},
        {"separators across the limit",
         deep.Path().native() + std::string(10, '/') + "in/side/file"},
        // The link ends a stretch: ".." is its target's parent, as in one call.
        {"a link and .. across the limit", deep.Path() / "link/../side/file"},
    };
    for (const auto& c : cases) {
        File file;
        const std::error_code error =
            c.inScratchFolder ? file.OpenAt(scratchFolder, c.path, File::Mode::Read)
                              : file.Open(c.path, File::Mode::Read, File::Accept::RegularFile);
        ASSERT_FALSE(error) << c.name << ": " << error.message();
        // One byte more than the file holds, so a count of 3 also shows that it ends there.
        Bytes bytes(4);
        EXPECT_EQ(file.Read(bytes), 3U) << c.name;
        // The checks below take no folder, so here they would only repeat the "relative" case.
        if (c.inScratchFolder) continue;

        EXPECT_TRUE(file.IsSameFile(c.path)) << c.name;
        const std::optional<FileStatus> status = StatusOf(c.path);
        EXPECT_TRUE(status && status->IsSameFile(file.Status().value())) << c.name;
        Folder folder;
        ASSERT_FALSE(folder.Open(c.path.parent_path())) << c.name;
        EXPECT_TRUE(folder.Names("file", file)) << c.name;
    }

    // Made by the absolute path and found by the relative one, so both must lead to the same
    // place.
    File made;
    EXPECT_FALSE(made.Open(deep.Path() / "in/made", File::Mode::Replace));
    EXPECT_TRUE(made.IsSameFile(deep.Below() / "in/made"));
}

TEST(LongPath, FailsAsOneCallWouldWhereAFolderOnTheWayIsMissing) {
    const Testing::ScratchDirectory scratch;
    const Testing::DeepFolder deep(scratch.Path(), kDeepName);
    // The file does exist in the deep folder, so only "missing" can cause the errors below.
    Testing::WriteFile("file", Bytes{1});
    const fs::path path = scratch / "missing" / deep.Below() / "file";

    File file;
    EXPECT_EQ(file.Open(path, File::Mode::Read), std::errc::no_such_file_or_directory);
    // Replace makes a missing file, as in the test above, but not a missing folder.
    EXPECT_EQ(file.Open(path, File::Mode::Replace), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(StatusOf(path));
    Folder folder;
    EXPECT_EQ(folder.Open(path.parent_path()), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace ZARN::Platform
