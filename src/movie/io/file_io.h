#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "movie/io/results.h"
#include "platform/os/file.h"

namespace ZARN::Movie {

enum class WriteMode : uint32_t {
    OpenAlways = 0,    ///< Creates a missing file; an existing one keeps its contents.
    CreateAlways = 1,  ///< Creates a missing file and empties an existing one.
    OpenExisting = 2,  ///< The file must exist, and keeps its contents.
};

enum class SeekOrigin : uint32_t { Start = 0, Current = 1, End = 2 };

enum class FileAccess : uint32_t { Read, Write };

/// A file that is open for reading or for writing, never both. Paths are UTF-8. Opening closes the
/// file that was open, and so does the destructor. One thread at a time.
class FileIO {
public:
    virtual ~FileIO() = default;

    /// Only a regular file, or a link to one, and nothing waits on whatever else lies there.
    [[nodiscard]] FileResult OpenRead(const std::string& path);
    [[nodiscard]] FileResult OpenWrite(const std::string& path, WriteMode mode);
    /// Takes over a file that is open already, at its position. `Unavailable` when it is closed.
    [[nodiscard]] FileResult Adopt(Platform::File file, FileAccess access);
    /// No kind of file supports this.
    [[nodiscard]] FileResult OpenReadWrite(const std::string&) { return FileResult::Unavailable; }
    /// `Incomplete` when the system only now reports that earlier writes were lost.
    FileResult Close();

    /// A hint that a range will be read soon. The system's own read-ahead serves these files.
    virtual FileResult Prefetch(uint64_t, uint64_t) { return FileResult::Success; }

    // `done`, when given, receives the number of bytes that were read.
    [[nodiscard]] virtual FileResult Read(std::span<uint8_t> buffer, uint64_t* done = nullptr);
    [[nodiscard]] FileResult ReadAt(uint64_t offset, std::span<uint8_t> buffer,
                                    uint64_t* done = nullptr);

    [[nodiscard]] virtual FileResult Write(std::span<const uint8_t> bytes);
    [[nodiscard]] virtual FileResult WriteAt(uint64_t offset, std::span<const uint8_t> bytes);

    /// 0 when the position is not known.
    uint64_t Tell();
    [[nodiscard]] FileResult Seek(int64_t offset, SeekOrigin origin);
    Answer<uint64_t, FileResult> GetSize() const;

    bool IsReadable() const { return handle.IsOpen() && !writable; }
    bool IsWritable() const { return handle.IsOpen() && writable; }

    /// The open file, for what this class does not offer: truncating, flushing, shared reads.
    Platform::File& Handle() { return handle; }
    const Platform::File& Handle() const { return handle; }

private:
    FileResult Open(const std::string& path, Platform::File::Mode mode,
                    Platform::File::Accept accept = Platform::File::Accept::Any);

    Platform::File handle;
    bool writable = false;
};

/// The unit of the block transfers on the volume that holds a path.
uint32_t GetSectorSize(const std::string& path);

/// A file that is transferred in whole sectors. A read may end inside the file's last sector, and a
/// write has reached the disk when it returns.
class BlockFileIO final : public FileIO {
public:
    FileResult Read(std::span<uint8_t> buffer, uint64_t* done = nullptr) override;
    FileResult Write(std::span<const uint8_t> bytes) override;
    FileResult WriteAt(uint64_t offset, std::span<const uint8_t> bytes) override;
};

}  // namespace ZARN::Movie
