/*
 * Fetches a range of a file into a cursor by reading the whole sectors around it. `Read` checks
 * the file, lets the cursor prepare its block and window, and fills the block before it returns,
 * which leaves `WaitRead` nothing to do. All access goes through `file`, which points to
 * `ownedFile` or to the caller's file.
 */
#include "movie/io/file_reader.h"

namespace ZARN::Movie {

ReaderResult FileReader::ReadAndWait(ByteCursor& cursor, uint64_t offset, uint64_t size) {
    const ReaderResult result = Read(cursor, offset, size);
    return Failed(result) ? result : WaitRead(cursor);
}

SyncFileReader::SyncFileReader(const std::string& path) {
    Open(path);
}

ReaderResult SyncFileReader::Open(const std::string& path) {
    ownedFile = std::make_unique<BlockFileIO>();
    // Set before opening, so that after a failure `CheckReadable` finds a closed file, not a
    // missing one.
    file = ownedFile.get();
    if (Failed(file->OpenRead(path))) return ReaderResult::NoFile;
    sectorSize = GetSectorSize(path);
    return ReaderResult::Success;
}

ReaderResult SyncFileReader::AttachFile(FileIO* attached) {
    Close();
    file = attached;
    sectorSize = kSectorSize;
    return file ? ReaderResult::Success : ReaderResult::NoFile;
}

void SyncFileReader::Close() {
    // An attached file stays in use, as only the reader's own is about to be destroyed.
    if (ownedFile) file = nullptr;
    ownedFile.reset();
}

ReaderResult SyncFileReader::CheckReadable() const {
    if (!file) return ReaderResult::NoFile;
    return file->IsReadable() ? ReaderResult::Success : ReaderResult::NotReadable;
}

bool SyncFileReader::Holds(uint64_t offset, uint64_t size) const {
    const uint64_t fileSize = file ? file->GetSize().ValueOr(0) : 0;
    // Subtracting after the first test avoids the overflow that `offset + size` could have.
    return offset <= fileSize && size <= fileSize - offset;
}

ReaderResult SyncFileReader::Prefetch(uint64_t offset, uint64_t size) {
    if (const ReaderResult result = CheckReadable(); Failed(result)) return result;
    return Failed(file->Prefetch(offset, size)) ? ReaderResult::NotReadable : ReaderResult::Success;
}

ReaderResult SyncFileReader::Read(ByteCursor& cursor, uint64_t offset, uint64_t size) {
    if (const ReaderResult result = CheckReadable(); Failed(result)) return result;
    // Sizes come from files: no memory is taken for bytes that are not there.
    if (size > cursor.Capacity() && !Holds(offset, size)) return ReaderResult::ShortRead;
    if (Failed(cursor.PrepareAlignedRead(size, offset, sectorSize))) {
        return ReaderResult::OutOfMemory;
    }

    uint64_t done = 0;
    const FileResult result = file->ReadAt(offset - cursor.Base(), cursor.Sectors(), &done);
    if (Failed(result) && result != FileResult::Incomplete) return ReaderResult::ReadFailed;
    // Sectors may run past the end of the file, so the count decides: 100 bytes at offset 1000
    // need 488 + 100 = 588 bytes from offset 512.
    return done >= cursor.Base() + size ? ReaderResult::Success : ReaderResult::ShortRead;
}

}  // namespace ZARN::Movie
