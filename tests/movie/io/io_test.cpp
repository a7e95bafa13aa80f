/*
 * Tests the layer that moves bytes: the cursor that keeps reads and writes inside a window, plain
 * and sector-based files, the reader that fills a cursor from a file, and the writer to standard
 * output. CountingAllocator makes leaks visible, and FileTest supplies a file of known contents.
 * Many checks concern what remains after a failure: positions, lengths and byte counts may reflect
 * only what was done.
 */
#include <algorithm>
#include <numeric>

#include <gmock/gmock.h>

#include "movie/io/file_reader.h"
#include "movie/io/file_writer.h"
#include "support/files.h"
#include "support/scratch_directory.h"

namespace ZARN::Movie {
namespace {

using testing::ElementsAre;

// Counts live blocks for each way of allocating. A block freed the wrong way leaves one count at 1
// and the other at -1. Aligned requests above 4096 bytes fail uncounted, which lets a test run out
// of memory on purpose.
class CountingAllocator final : public BufferAllocator {
public:
    void* Allocate(size_t size) override { return Count(plain, heap.Allocate(size)); }
    void* AllocateAligned(size_t size, size_t alignment) override {
        return size > 4096 ? nullptr : Count(aligned, heap.AllocateAligned(size, alignment));
    }
    void Free(void* block) override {
        --plain;
        heap.Free(block);
    }
    void FreeAligned(void* block) override {
        --aligned;
        heap.FreeAligned(block);
    }

    int plain = 0;
    int aligned = 0;

private:
    static void* Count(int& blocks, void* block) {
        ++blocks;
        return block;
    }

    BufferAllocator& heap = AllocatorOrHeap(nullptr);
};

TEST(ByteCursor, StaysInsideItsWindow) {
    Bytes bytes(7);
    ByteCursor cursor = ByteCursor::ForWriting(bytes);
    EXPECT_TRUE(cursor.Write(int32_t{-2}));
    // Three bytes are left, too few for four. A refused write must not move the cursor, or the
    // next value would not land at 4.
    EXPECT_FALSE(cursor.Write(uint32_t{1}));
    EXPECT_EQ(cursor.WriteBytes(Bytes(4)), CursorResult::NoRoom);
    EXPECT_TRUE(cursor.Write(uint16_t{0x0102}));
    EXPECT_THAT(bytes, ElementsAre(0xFF, 0xFF, 0xFF, 0xFE, 1, 2, 0));

    // The part sees bytes 2 to 4, FF FE 01. Its write fails although two bytes would fit, so this
    // cursor only reads. Its position still counts from the start of the whole buffer, 2 + 2.
    cursor.Seek(2);
    ByteCursor part = cursor.Limit(3);
    Bytes four(4);
    int16_t value = 0;
    EXPECT_EQ(part.ReadBytes(four), CursorResult::ShortInput);
    EXPECT_FALSE(part.Write(value));
    EXPECT_TRUE(part.Read(value));
    EXPECT_EQ(value, -2);
    EXPECT_FALSE(part.Read(value));
    EXPECT_EQ(part.Position(), 4U);
}

TEST(ByteCursor, ReusesItsBlockAndFreesItTheWayItCame) {
    CountingAllocator allocator;
    {
        ByteCursor cursor(&allocator);
        ASSERT_EQ(cursor.Allocate(2000), CursorResult::Success);
        EXPECT_EQ(allocator.plain, 1);

        // Sixteen bytes from offset 510 cross the boundary at 512 and need two sectors. From
        // offset 1000 one sector does, starting at 512 in the same block, so the window begins 488
        // bytes in.
        ASSERT_EQ(cursor.PrepareAlignedRead(16, 510, 512), CursorResult::Success);
        const uint8_t* block = cursor.Sectors().data();
        EXPECT_EQ(cursor.Sectors().size(), 1024U);
        ASSERT_EQ(cursor.PrepareAlignedRead(16, 1000, 512), CursorResult::Success);
        EXPECT_EQ(cursor.Window().data(), block + 488);

        // Bytes lent by the caller must not be freed by the cursor; the plain count would end at
        // -1.
        Bytes mine(8);
        ASSERT_EQ(cursor.Allocate(2000, 0, mine.data()), CursorResult::Success);
        // This is above the allocator's limit. The failure must leave the cursor empty but still
        // usable.
        EXPECT_EQ(cursor.PrepareWrite(5000), CursorResult::OutOfMemory);
        EXPECT_EQ(cursor.Length(), 0U);
        ASSERT_EQ(cursor.PrepareWrite(8), CursorResult::Success);
    }
    EXPECT_EQ(allocator.plain, 0);
    EXPECT_EQ(allocator.aligned, 0);
}

class FileTest : public testing::Test {
protected:
    FileTest() {
        std::iota(contents.begin(), contents.end(), 0);
        Testing::WriteFile(path, contents);
    }

    // Declared first, because the two paths are built from it.
    Testing::ScratchDirectory directory;
    std::string path = directory / "file";
    std::string missing = directory / "missing";
    Bytes contents = Bytes(4500);
};

TEST_F(FileTest, OpensInEachMode) {
    FileIO file;
    EXPECT_EQ(file.OpenWrite(missing, WriteMode::OpenExisting), FileResult::Unavailable);
    EXPECT_EQ(file.OpenWrite(missing + "\xFF", WriteMode::CreateAlways), FileResult::Unavailable);

    // OpenAlways keeps the 4500 bytes, while CreateAlways below empties the file. The far offset
    // needs positions wider than 32 bits.
    ASSERT_EQ(file.OpenWrite(path, WriteMode::OpenAlways), FileResult::Success);
    EXPECT_EQ(*file.GetSize(), 4500U);
    EXPECT_EQ(file.Read(contents), FileResult::Unavailable);
    EXPECT_EQ(file.WriteAt(5'000'000'000, Bytes{1}), FileResult::Success);
    EXPECT_EQ(*file.GetSize(), 5'000'000'001U);
    EXPECT_EQ(file.Seek(-1, SeekOrigin::End), FileResult::Success);
    EXPECT_EQ(file.Tell(), 5'000'000'000U);

    ASSERT_EQ(file.OpenWrite(path, WriteMode::CreateAlways), FileResult::Success);
    EXPECT_EQ(*file.GetSize(), 0U);
}

TEST_F(FileTest, BlockFilesMoveWholeSectors) {
    BlockFileIO file;
    // Alignment is checked first, even while no file is open.
    EXPECT_EQ(file.Write(Bytes(1000)), FileResult::Misaligned);
    EXPECT_EQ(file.WriteAt(100, Bytes(512)), FileResult::Misaligned);
    EXPECT_EQ(file.Write(Bytes(512)), FileResult::Unavailable);

    ASSERT_EQ(file.OpenRead(path), FileResult::Success);
    // The file has 8 sectors of 512 bytes and 404 bytes more. A read may end inside that partial
    // sector, but one that asks for a further sector is Incomplete.
    const struct {
        uint64_t offset, size, done;
        FileResult result;
    } cases[] = {{4096, 512, 404, FileResult::Success},
                 {4096, 1024, 404, FileResult::Incomplete},
                 {4608, 512, 0, FileResult::Incomplete}};
    for (const auto& [offset, size, expectedDone, result] : cases) {
        Bytes buffer(size);
        uint64_t done = 99;
        EXPECT_EQ(file.ReadAt(offset, buffer, &done), result);
        EXPECT_EQ(done, expectedDone);
    }
}

TEST_F(FileTest, TheReaderGivesAllOfARangeOrFails) {
    FileIO plain;
    ASSERT_EQ(plain.OpenRead(path), FileResult::Success);
    SyncFileReader attached;
    ASSERT_EQ(attached.AttachFile(&plain), ReaderResult::Success);
    // The attached file belongs to the test, so the reader can still use it after Close; a reader
    // that opened its own file answers NoFile.
    attached.Close();
    SyncFileReader owning(path);

    for (SyncFileReader* reader : {&attached, &owning}) {
        ByteCursor cursor;
        ASSERT_EQ(reader->Read(cursor, 4000, 500), ReaderResult::Success);
        EXPECT_TRUE(std::ranges::equal(cursor.Window(), std::span(contents).subspan(4000)));
        // 4490 + 11 is one byte past the end. The huge range must also end as a short read, not as
        // a lack of memory.
        EXPECT_EQ(reader->Read(cursor, 4490, 11), ReaderResult::ShortRead);
        EXPECT_EQ(reader->Read(cursor, 0, uint64_t{1} << 50), ReaderResult::ShortRead);
    }

    ByteCursor cursor;
    owning.Close();
    EXPECT_EQ(owning.Read(cursor, 0, 1), ReaderResult::NoFile);
    EXPECT_EQ(SyncFileReader(missing).Read(cursor, 0, 1), ReaderResult::NotReadable);
}

TEST(StdOutFileWriter, CountsOnlyWhatWasWritten) {
    const Bytes text = {'a', 'b', 'c'};
    const ByteCursor data = ByteCursor::ForReading(text);
    StdOutFileWriter writer;
    testing::internal::CaptureStdout();
    EXPECT_EQ(writer.Write(data, 2), OutputResult::Success);
    // The cursor holds three bytes, so asking for four writes none of them.
    EXPECT_EQ(writer.Write(data, 4), OutputResult::ShortWrite);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ab");

    FileIO full;
    // Writes to this Linux device fail for want of space, so the position stays at the 2 bytes
    // written earlier.
    ASSERT_EQ(full.OpenWrite("/dev/full", WriteMode::OpenExisting), FileResult::Success);
    writer.SetSink(&full);
    EXPECT_EQ(writer.Write(data, 3), OutputResult::ShortWrite);
    EXPECT_EQ(writer.GetPosition(), 2U);
}

}  // namespace
}  // namespace ZARN::Movie
