/*
 * Sends the start of a cursor's window to the sink or to standard output, and adds up the bytes
 * accepted as the position.
 */
#include "movie/io/file_writer.h"

#include <cstdio>

namespace ZARN::Movie {

OutputResult StdOutFileWriter::Write(const ByteCursor& data, uint64_t size) {
    if (size > data.Length()) return OutputResult::ShortWrite;
    if (size == 0) return OutputResult::Success;

    const std::span<const uint8_t> bytes = data.Window().first(size);
    // A failed sink write counts as 0 bytes, whereas `fwrite` reports how many it took.
    const uint64_t count =
        sink ? (Failed(sink->Write(bytes)) ? 0 : size) : std::fwrite(bytes.data(), 1, size, stdout);
    bytesWritten += count;
    return count == size ? OutputResult::Success : OutputResult::ShortWrite;
}

OutputResult StdOutFileWriter::Close() {
    const bool lost = !sink && bytesWritten > 0 && std::fflush(stdout) != 0;
    return lost ? OutputResult::ShortWrite : OutputResult::Success;
}

}  // namespace ZARN::Movie
