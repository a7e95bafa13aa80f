/*
 * Reads and writes whole files in binary and hashes bytes, with stream failures thrown as
 * exceptions.
 */
#include "support/files.h"

#include <fstream>
#include <stdexcept>

namespace ZARN::Testing {

Bytes ReadFile(const std::filesystem::path& path) {
    Bytes bytes(std::filesystem::file_size(path));
    std::ifstream file(path, std::ios::binary);
    // A short read sets the fail bit, so a file that shrank after it was measured throws.
    file.read(reinterpret_cast<char*>(bytes.data()), std::ssize(bytes));
    if (!file) throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

void WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
    // Flushing here reports errors that the destructor would swallow.
    if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
}

uint64_t Fingerprint(std::span<const uint8_t> bytes) {
    uint64_t hash = 0xcbf29ce484222325;
    // The product wraps modulo 2^64.
    for (const uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3;
    return hash;
}

}  // namespace ZARN::Testing
