/*
 * Opens, reads, writes and seeks one file, and turns the system's answers into a `FileResult`.
 * Opening or adopting a file closes the previous one and sets `writable`, which decides whether
 * reads or writes are let through. Both start at the handle's own position, so `ReadAt` and
 * `WriteAt` seek first and then call them. `BlockFileIO` overrides the virtual ones to add its
 * sector rules.
 */
#include "movie/io/file_io.h"

#include <utility>

#include "movie/io/byte_cursor.h"
#include "platform/os/unicode.h"

namespace ZARN::Movie {
namespace {

using Platform::File;

bool IsValidPath(const std::string& path) {
    // A null character would end the path early in a C string. The round trip refuses a path that
    // conversion to UTF-16 would alter, which could otherwise name another file.
    return path.find('\0') == std::string::npos && ToUtf8(ToUtf16(path)) == path;
}

}  // namespace

FileResult FileIO::Open(const std::string& path, File::Mode mode, File::Accept accept) {
    Close();
    // `handle.Open` gives a true value on failure, as do the handle's `Close`, `Write` and
    // `Flush`; its `Seek` gives one on success.
    if (!IsValidPath(path) || handle.Open(path, mode, accept)) return FileResult::Unavailable;
    writable = mode != File::Mode::Read;
    return FileResult::Success;
}

FileResult FileIO::OpenRead(const std::string& path) {
    return Open(path, File::Mode::Read, File::Accept::RegularFile);
}

FileResult FileIO::OpenWrite(const std::string& path, WriteMode mode) {
    switch (mode) {
        case WriteMode::OpenAlways: return Open(path, File::Mode::WriteOrCreate);
        case WriteMode::OpenExisting: return Open(path, File::Mode::WriteExisting);
        // `CreateAlways` lands here, and so does any unlisted number: a new mode needs its own
        // case, or it replaces the file.
        default: return Open(path, File::Mode::Replace);
    }
}

FileResult FileIO::Adopt(File file, FileAccess access) {
    Close();
    if (!file.IsOpen()) return FileResult::Unavailable;
    handle = std::move(file);
    writable = access == FileAccess::Write;
    return FileResult::Success;
}

FileResult FileIO::Close() {
    // `handle.Close()` stands first so that it runs for files open for reading too. Their failure
    // to close is not reported, as no written bytes are at stake.
    return handle.Close() && writable ? FileResult::Incomplete : FileResult::Success;
}

FileResult FileIO::Read(std::span<uint8_t> buffer, uint64_t* done) {
    if (done) *done = 0;
    if (!IsReadable()) return FileResult::Unavailable;
    const std::optional<size_t> count = handle.Read(buffer);
    if (done) *done = count.value_or(0);
    // An empty `count` equals no size, so a failed read is `Incomplete` too, with `done` at 0.
    return count == buffer.size() ? FileResult::Success : FileResult::Incomplete;
}

FileResult FileIO::ReadAt(uint64_t offset, std::span<uint8_t> buffer, uint64_t* done) {
    if (done) *done = 0;
    if (!IsReadable() || Failed(Seek(static_cast<int64_t>(offset), SeekOrigin::Start))) {
        return FileResult::Unavailable;
    }
    return Read(buffer, done);
}

FileResult FileIO::Write(std::span<const uint8_t> bytes) {
    if (!IsWritable()) return FileResult::Unavailable;
    return handle.Write(bytes) ? FileResult::Incomplete : FileResult::Success;
}

FileResult FileIO::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
    if (!IsWritable() || Failed(Seek(static_cast<int64_t>(offset), SeekOrigin::Start))) {
        return FileResult::Unavailable;
    }
    return Write(bytes);
}

uint64_t FileIO::Tell() {
    // Moving by 0 from the current place only asks for the position.
    return handle.Seek(0, File::Origin::Current).value_or(0);
}

FileResult FileIO::Seek(int64_t offset, SeekOrigin origin) {
    const auto from = [&](File::Origin place) {
        return handle.Seek(offset, place) ? FileResult::Success : FileResult::Unavailable;
    };
    switch (origin) {
        case SeekOrigin::Start: return from(File::Origin::Start);
        case SeekOrigin::Current: return from(File::Origin::Current);
        case SeekOrigin::End: return from(File::Origin::End);
    }
    return FileResult::Unavailable;
}

Answer<uint64_t, FileResult> FileIO::GetSize() const {
    if (const std::optional<uint64_t> size = handle.Size()) return *size;
    return FileResult::Unavailable;
}

uint32_t GetSectorSize(const std::string&) {
    // Transfers go through the system's cache, which takes this unit on every volume.
    return kSectorSize;
}

FileResult BlockFileIO::Read(std::span<uint8_t> buffer, uint64_t* done) {
    uint64_t count = 0;
    const FileResult result = FileIO::Read(buffer, &count);
    if (done) *done = count;
    // With a buffer of 1024, a count of 700 leaves 324 bytes missing and succeeds; a count of 512
    // leaves a whole sector missing and keeps the base result.
    const bool endsInLastSector = count > 0 && buffer.size() - count < kSectorSize;
    return endsInLastSector ? FileResult::Success : result;
}

FileResult BlockFileIO::Write(std::span<const uint8_t> bytes) {
    if (bytes.size() % kSectorSize != 0) return FileResult::Misaligned;
    if (const FileResult result = FileIO::Write(bytes); Failed(result)) return result;
    return Handle().Flush() ? FileResult::Incomplete : FileResult::Success;
}

FileResult BlockFileIO::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
    // Checked before the seek, so a misaligned call does not move the position.
    if (offset % kSectorSize != 0 || bytes.size() % kSectorSize != 0) return FileResult::Misaligned;
    // The base method calls the virtual `Write`, so the flush above still happens.
    return FileIO::WriteAt(offset, bytes);
}

}  // namespace ZARN::Movie
