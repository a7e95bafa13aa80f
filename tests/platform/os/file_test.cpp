/*
 * Exercises File on real files in a scratch directory: offsets past 32 bits, error reporting,
 * identity through links, and which paths each File::Accept lets through. Open and the writing
 * calls return an error that is false on success, hence the many EXPECT_FALSE checks on calls that
 * must work. The acceptance tests also look at what a refused open leaves behind, and the last one
 * inspects the descriptor's flags through /proc.
 */
#include "platform/os/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/files.h"
#include "support/scratch_directory.h"
#include "support/special_files.h"

namespace ZARN::Platform {
namespace {

using Testing::Bytes;

/// The status flags of the one descriptor of this process that is open on `path`, as the system
/// sees them.
int StatusFlagsOfDescriptorOn(const std::filesystem::path& path) {
    std::optional<int> flags;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // Follows the entry to what it has open. The overload with an error code is needed because
        // some descriptors, such as pipes, lead to no path that can be looked up; those count as
        // no match instead of throwing.
        if (!std::filesystem::equivalent(entry.path(), path, error)) continue;
        EXPECT_FALSE(flags) << "a second descriptor on " << path;
        // The entry's file name is the descriptor's number.
        flags = fcntl(std::stoi(entry.path().filename()), F_GETFL);
    }
    EXPECT_TRUE(flags) << "no descriptor on " << path;
    // With no match, -1 has every bit set, so a caller's test for a cleared flag fails as well.
    return flags.value_or(-1);
}

TEST(File, WritesAndReadsBeyondFourGibibytes) {
    // Above 2^32, which is 4,294,967,296; an offset cut to 32 bits would land at 705,032,704.
    constexpr uint64_t kFar = 5'000'000'000;
    const Testing::ScratchDirectory directory;
    File file;
    ASSERT_FALSE(file.Open(directory / "sparse", File::Mode::Replace));
    EXPECT_FALSE(file.WriteAt(kFar, Bytes{1, 2, 3, 4}));
    // Cuts off the last of the four bytes written, leaving 1, 2, 3 at the end.
    EXPECT_FALSE(file.Truncate(kFar + 3));
    EXPECT_FALSE(file.Flush());

    ASSERT_FALSE(file.Open(directory / "sparse", File::Mode::Read));
    EXPECT_EQ(file.Size(), kFar + 3);
    // The read starts one byte early, in the hole, which reads as 0, then gets 1, 2, 3 and meets
    // the end. The fifth byte keeps its 9, showing that a short read leaves the rest of the buffer
    // alone.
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

    // This device opens normally but fails writes as a full disk does, so the error has to come
    // from Write.
    ASSERT_FALSE(file.Open("/dev/full", File::Mode::WriteExisting));
    EXPECT_EQ(file.Write(Bytes{1}), std::errc::no_space_on_device);
}

TEST(File, KnowsItselfThroughALink) {
    const Testing::ScratchDirectory directory;
    Testing::WriteFile(directory / "other", Bytes{1});
    File file;
    ASSERT_FALSE(file.Open(directory / "file", File::Mode::Replace));
    // A relative target is resolved from the link's own directory, not from the working directory.
    std::filesystem::create_symlink("file", directory / "link");

    EXPECT_TRUE(file.IsSameFile(directory / "link"));
    EXPECT_FALSE(file.IsSameFile(directory / "other"));
}

TEST(File, OpensASoleFileOnlyWhereThePathItselfNamesARegularFile) {
    namespace fs = std::filesystem;
    const Testing::ScratchDirectory directory;
    const Bytes precious = {7, 8, 9};
    Testing::WriteFile(directory / "precious", precious);
    Testing::WriteFile(directory / "leftover", Bytes{1, 2});
    fs::create_symlink("precious", directory / "link");
    fs::create_symlink("nowhere", directory / "dangling");
    // Gives the precious file two names, so opening either would touch contents reachable through
    // the other.
    fs::create_hard_link(directory / "precious", directory / "second");
    fs::create_directory(directory / "folder");
    ASSERT_EQ(mkfifo((directory / "pipe").c_str(), 0600), 0);  // with no reader, it would wait
    const struct {
        const char* name;
        File::Mode mode;
        std::errc error;  ///< `std::errc()` for none
    } cases[] = {
        {"leftover", File::Mode::WriteOrCreate, std::errc()},
        {"new", File::Mode::WriteOrCreate, std::errc()},
        {"link", File::Mode::WriteOrCreate, std::errc::too_many_symbolic_link_levels},
        {"link", File::Mode::Read, std::errc::too_many_symbolic_link_levels},
        {"dangling", File::Mode::WriteOrCreate, std::errc::too_many_symbolic_link_levels},
        {"second", File::Mode::Replace, std::errc::too_many_links},
        {"folder", File::Mode::WriteOrCreate, std::errc::is_a_directory},
        {"pipe", File::Mode::Read, std::errc::invalid_argument},
    };
    for (const auto& c : cases) {
        File file;
        // A zero std::errc compares equal to success, so one check serves both outcomes.
        EXPECT_EQ(file.Open(directory / c.name, c.mode, File::Accept::SoleFile),
                  std::make_error_condition(c.error))
            << c.name;
        EXPECT_EQ(file.IsOpen(), c.error == std::errc()) << c.name;
    }
    // A refusal must come before any damage: Replace on the second name may not have emptied the
    // file. WriteOrCreate keeps the leftover's bytes, creates "new" empty, and does not create the
    // dangling link's target.
    EXPECT_EQ(Testing::ReadFile(directory / "precious"), precious);
    EXPECT_EQ(Testing::ReadFile(directory / "leftover"), (Bytes{1, 2}));
    EXPECT_TRUE(fs::is_empty(directory / "new"));
    EXPECT_FALSE(fs::exists(directory / "nowhere"));
}

TEST(File, OpensAnInputOnlyWhereItIsARegularFileAndNeverWaits) {
    namespace fs = std::filesystem;
    const Testing::ScratchDirectory directory;
    Testing::WriteFile(directory / "file", Bytes{7});
    fs::create_symlink("file", directory / "to file");
    fs::create_hard_link(directory / "file", directory / "second");
    fs::create_symlink("nowhere", directory / "dangling");
    // Unlike SoleFile, RegularFile accepts links and files with several names, as long as a
    // regular file is reached.
    const auto expect = [](const fs::path& path, std::errc error, const char* kind) {
        File file;
        EXPECT_EQ(file.Open(path, File::Mode::Read, File::Accept::RegularFile),
                  std::make_error_condition(error))
            << kind;
        EXPECT_EQ(file.IsOpen(), error == std::errc()) << kind;
    };
    expect(directory / "file", std::errc(), "a file");
    expect(directory / "to file", std::errc(), "a link to a file");
    expect(directory / "second", std::errc(), "a file with two names");
    expect(directory / "dangling", std::errc::no_such_file_or_directory, "a dangling link");

    const Testing::SpecialFiles special(directory.Path());
    for (const auto& [kind, path] : special.Entries()) {
        File file;
        // Any error will do here, since the kinds differ; an open that waited for a peer would
        // hang the test.
        EXPECT_TRUE(file.Open(path, File::Mode::Read, File::Accept::RegularFile)) << kind;
        EXPECT_FALSE(file.IsOpen()) << kind;
    }
}

TEST(File, LeavesARegularFileItOpenedWithoutBlockingToBlockAsAnyOther) {
    const Testing::ScratchDirectory directory;
    for (const File::Accept accept : {File::Accept::RegularFile, File::Accept::SoleFile}) {
        const std::filesystem::path path = directory / "file";
        // Local to each pass, because the helper expects a single descriptor on the path.
        File file;
        ASSERT_FALSE(file.Open(path, File::Mode::Replace, accept));
        // O_NONBLOCK may serve while opening, but must be cleared from the descriptor that the
        // File keeps.
        EXPECT_EQ(StatusFlagsOfDescriptorOn(path) & O_NONBLOCK, 0);
    }
}

}  // namespace
}  // namespace ZARN::Platform
