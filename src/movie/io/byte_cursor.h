#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <vector>

#include "movie/io/results.h"
#include "platform/os/buffer_allocator.h"

namespace ZARN::Movie {

using Bytes = std::vector<uint8_t>;

/// The unit of block transfers, and the alignment of the memory that they use.
constexpr uint32_t kSectorSize = 512;

/// A block of memory, owned or borrowed, with a window in it and a position in the window. No read
/// or write leaves the window, and one that fails changes nothing. Numbers are big-endian.
class ByteCursor {
public:
    ByteCursor() = default;
    /// Takes its blocks from `allocator`, or from the heap when that is null.
    explicit ByteCursor(BufferAllocator* allocator) : allocator(allocator) {}

    // The window is all of `bytes`, which must outlive the cursor.
    static ByteCursor ForReading(std::span<const uint8_t> bytes);
    static ByteCursor ForWriting(std::span<uint8_t> bytes);

    /// A read-only cursor at the same position, whose window ends at most `size` bytes further on.
    /// It borrows this cursor's block.
    ByteCursor Limit(uint64_t size) const;

    /// Makes the block hold at least `size` bytes, or adopts `callerMemory` as the block. An owned
    /// block that is large and aligned enough is kept; any other goes, and its window with it.
    /// `alignment` is a power of two, or 0 for none.
    [[nodiscard]] CursorResult Allocate(uint64_t size, uint64_t alignment = 0,
                                        uint8_t* callerMemory = nullptr);
    /// Leaves the cursor empty, and frees the block if it is owned.
    void Release();

    /// Makes room for the whole sectors that cover `size` bytes at `fileOffset`, and sets the
    /// window to where those bytes will land when the sectors are read into `Sectors()`.
    [[nodiscard]] CursorResult PrepareAlignedRead(uint64_t size, uint64_t fileOffset,
                                                  uint64_t sectorSize);
    /// Makes a sector-aligned window of `size` bytes.
    [[nodiscard]] CursorResult PrepareWrite(uint64_t size) {
        return PrepareAlignedRead(size, 0, 1);
    }

    uint64_t Capacity() const { return capacity; }
    /// Where the window begins in the block.
    uint64_t Base() const { return base; }
    std::span<uint8_t> Sectors() { return {data, span}; }
    std::span<const uint8_t> Window() const { return {data + base, length}; }

    uint64_t Length() const { return length; }
    uint64_t Position() const { return position; }
    uint64_t Remaining() const { return length - position; }
    std::span<const uint8_t> Unread() const { return Window().subspan(position); }

    /// Stays where it is when `target` lies beyond the window.
    bool Seek(uint64_t target);
    bool Skip(uint64_t size) { return size <= Remaining() && Seek(position + size); }

    [[nodiscard]] CursorResult ReadBytes(std::span<uint8_t> out);
    [[nodiscard]] CursorResult WriteBytes(std::span<const uint8_t> in);
    [[nodiscard]] CursorResult WriteZeros(uint64_t size);

    template <std::integral T>
    [[nodiscard]] bool Read(T& value) {
        if (Remaining() < sizeof(T)) return false;
        uint64_t bits = 0;
        for (const uint8_t byte : Advance(sizeof(T))) bits = bits << 8 | byte;
        value = static_cast<T>(bits);
        return true;
    }

    template <std::integral T>
    [[nodiscard]] bool Write(T value) {
        if (!HasRoomFor(sizeof(T))) return false;
        int shift = 8 * sizeof(T);
        for (uint8_t& byte : Advance(sizeof(T))) byte = static_cast<uint8_t>(value >> (shift -= 8));
        return true;
    }

    ByteCursor(ByteCursor&& other) noexcept { Swap(other); }
    ByteCursor& operator=(ByteCursor other) noexcept;
    ~ByteCursor() { Release(); }

private:
    enum class Access { Owned, CallerOwned, ReadOnly };

    bool HasRoomFor(uint64_t size) const {
        return access != Access::ReadOnly && size <= Remaining();
    }
    std::span<uint8_t> Advance(uint64_t size) {
        position += size;
        return {data + base + position - size, size};
    }
    void Swap(ByteCursor& other) noexcept;

    BufferAllocator* allocator = nullptr;
    uint8_t* data = nullptr;
    uint64_t capacity = 0;
    uint64_t alignment = 0;
    Access access = Access::Owned;

    // base + length <= span <= capacity, and position <= length.
    uint64_t base = 0;
    uint64_t span = 0;
    uint64_t length = 0;
    uint64_t position = 0;
};

}  // namespace ZARN::Movie
