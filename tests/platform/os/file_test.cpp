#include "platform/os/file.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/scratch_directory.h"

namespace ZARN::Platform {
namespace {

using Testing::Bytes;

TEST(File, WritesAndReadsBeyondFourGibibytes) {
    constexpr uint64_t kFar = 5'000'000'000;
    const Testing::ScratchDirectory directory;
    File file;
    ASSERT_FALSE(file.Open(directory / "sparse", File::Mode::Replace));
    EXPECT_FALSE(file.WriteAt(kFar, Bytes{1, 2, 3, 4}));
    EXPECT_FALSE(file.Truncate(kFar + 3));
    EXPECT_FALSE(file.Flush());

    ASSERT_FALSE(file.Open(directory / "sparse", File::Mode::Read));
    EXPECT_EQ(file.Size(), kFar + 3);
    Bytes bytes(5, 9);
    EXPECT_EQ(file.ReadAt(kFar - 1, bytes), 4U);
    EXPECT_EQ(bytes, (Bytes{0, 1, 2, 3, 9}));
}

TEST(File, ReportsFailures) {
    const Testing::ScratchDirectory directory;
    File file;
    EXPECT_EQ(file.Open(directory / "missing", File::Mode::WriteExisting),
              std::errc::no_such_file_or_directory);
    EXPECT_EQ(file.Open(directory.Path(), File::Mode::Read), std::errc::is_a_directory);
    EXPECT_FALSE(file.Size());

    ASSERT_FALSE(file.Open("/dev/full", File::Mode::WriteExisting));
    EXPECT_EQ(file.Write(Bytes{1}), std::errc::no_space_on_device);
}

TEST(File, KnowsItselfThroughALink) {
    const Testing::ScratchDirectory directory;
    Testing::WriteFile(directory / "other", Bytes{1});
    File file;
    ASSERT_FALSE(file.Open(directory / "file", File::Mode::Replace));
    std::filesystem::create_symlink("file", directory / "link");

    EXPECT_TRUE(file.IsSameFile(directory / "link"));
    EXPECT_FALSE(file.IsSameFile(directory / "other"));
}

}  // namespace
}  // namespace ZARN::Platform
