#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "movie/io/byte_cursor.h"
#include "movie/io/file_io.h"

namespace ZARN::Movie {

/// Reads ranges of a file into cursors. One thread at a time.
class FileReader {
public:
    virtual ~FileReader() = default;

    [[nodiscard]] virtual ReaderResult Open(const std::string& path) = 0;
    /// A hint that a range will be read soon.
    virtual ReaderResult Prefetch(uint64_t offset, uint64_t size) = 0;
    /// Starts a read. After `WaitRead` the cursor's window is the range, all of it.
    [[nodiscard]] virtual ReaderResult Read(ByteCursor& cursor, uint64_t offset, uint64_t size) = 0;
    [[nodiscard]] virtual ReaderResult WaitRead(ByteCursor& cursor) = 0;
    virtual void Close() = 0;

    [[nodiscard]] ReaderResult ReadAndWait(ByteCursor& cursor, uint64_t offset, uint64_t size);
};

/// Reads at once, on the calling thread, and always in whole sectors.
class SyncFileReader final : public FileReader {
public:
    SyncFileReader() = default;
    /// A failure to open shows as `NotReadable` on every read.
    explicit SyncFileReader(const std::string& path);

    /// Reads from the caller's file, which must stay open and is never closed from here.
    [[nodiscard]] ReaderResult AttachFile(FileIO* attached);

    ReaderResult Open(const std::string& path) override;
    ReaderResult Prefetch(uint64_t offset, uint64_t size) override;
    ReaderResult Read(ByteCursor& cursor, uint64_t offset, uint64_t size) override;
    ReaderResult WaitRead(ByteCursor&) override { return ReaderResult::Success; }
    /// Closes and forgets a file that the reader opened itself.
    void Close() override;

    /// Whether the file is long enough to hold the range.
    bool Holds(uint64_t offset, uint64_t size) const;

private:
    ReaderResult CheckReadable() const;

    std::unique_ptr<FileIO> ownedFile;
    FileIO* file = nullptr;
    uint32_t sectorSize = kSectorSize;
};

}  // namespace ZARN::Movie
