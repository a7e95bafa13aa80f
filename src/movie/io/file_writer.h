#pragma once

#include <cstdint>

#include "movie/io/byte_cursor.h"
#include "movie/io/file_io.h"

namespace ZARN::Movie {

/// Takes bytes in order and never goes back. One thread at a time.
class FileWriter {
public:
    virtual ~FileWriter() = default;

    [[nodiscard]] virtual OutputResult Open() = 0;
    /// Writes the first `size` bytes of the cursor's window.
    [[nodiscard]] virtual OutputResult Write(const ByteCursor& data, uint64_t size) = 0;
    /// Returns when the writer no longer needs `data`.
    [[nodiscard]] virtual OutputResult Flush(const ByteCursor& data) = 0;
    virtual OutputResult Close() = 0;
    /// The offset at which the next byte will land.
    virtual uint64_t GetPosition() const = 0;
};

/// Writes to the caller's file or, without one, to standard output.
class StdOutFileWriter final : public FileWriter {
public:
    /// `file` must stay open for writing, and is never closed from here.
    void SetSink(FileIO* file) { sink = file; }

    OutputResult Open() override { return OutputResult::Success; }
    OutputResult Write(const ByteCursor& data, uint64_t size) override;
    OutputResult Flush(const ByteCursor&) override { return OutputResult::Success; }
    /// Fails when bytes that standard output had buffered cannot be written.
    OutputResult Close() override;
    uint64_t GetPosition() const override { return bytesWritten; }

private:
    uint64_t bytesWritten = 0;
    FileIO* sink = nullptr;
};

}  // namespace ZARN::Movie
