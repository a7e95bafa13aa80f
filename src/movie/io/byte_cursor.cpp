/*
 * Moves bytes in and out of a memory block through a window, and checks the room before the
 * position moves. `Allocate` and `Release` manage the block, `PrepareAlignedRead` places the
 * window in it, and reads and writes then go on from the position. Moves and assignments swap all
 * fields, so an owned block keeps one owner to free it.
 */
#include "movie/io/byte_cursor.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace ZARN::Movie {

ByteCursor ByteCursor::ForWriting(std::span<uint8_t> bytes) {
    ByteCursor cursor;
    cursor.data = bytes.data();
    cursor.capacity = cursor.span = cursor.length = bytes.size();
    cursor.access = Access::CallerOwned;
    return cursor;
}

ByteCursor ByteCursor::ForReading(std::span<const uint8_t> bytes) {
    ByteCursor cursor = ForWriting({const_cast<uint8_t*>(bytes.data()), bytes.size()});
    cursor.access = Access::ReadOnly;
    return cursor;
}

ByteCursor ByteCursor::Limit(uint64_t size) const {
    // The window keeps its start, so positions mean the same in both cursors: at position 40 of
    // 100, a `size` of 10 gives a window of 50 bytes. Taking the minimum first keeps the sum from
    // overflowing.
    ByteCursor cursor = ForReading(Window().first(position + std::min(size, Remaining())));
    cursor.position = position;
    return cursor;
}

// `other` is a by-value parameter: it leaves with the old block and frees it if owned.
ByteCursor& ByteCursor::operator=(ByteCursor other) noexcept {
    Swap(other);
    return *this;
}

void ByteCursor::Swap(ByteCursor& other) noexcept {
    const auto fields = [](ByteCursor& c) {
        return std::tie(c.allocator, c.data, c.capacity, c.alignment, c.access, c.base, c.span,
                        c.length, c.position);
    };
    // These are tuples of references, so swapping them swaps the fields themselves.
    auto theirs = fields(other);
    fields(*this).swap(theirs);
}

CursorResult ByteCursor::Allocate(uint64_t size, uint64_t wantedAlignment, uint8_t* callerMemory) {
    if (size == 0) return CursorResult::Success;
    if (access == Access::Owned && capacity >= size && alignment >= wantedAlignment) {
        return CursorResult::Success;
    }
    // The old block goes before the new one is requested, so running out of memory leaves the
    // cursor empty.
    Release();

    if (callerMemory) {
        data = callerMemory;
        access = Access::CallerOwned;
    } else {
        BufferAllocator& source = AllocatorOrHeap(allocator);
        data = static_cast<uint8_t*>(wantedAlignment ? source.AllocateAligned(size, wantedAlignment)
                                                     : source.Allocate(size));
        if (!data) return CursorResult::OutOfMemory;
    }
    capacity = size;
    alignment = wantedAlignment;
    return CursorResult::Success;
}

void ByteCursor::Release() {
    if (data && access == Access::Owned) {
        BufferAllocator& source = AllocatorOrHeap(allocator);
        // A nonzero `alignment` means that the block came from `AllocateAligned`, and it must go
        // back the matching way.
        alignment ? source.FreeAligned(data) : source.Free(data);
    }
    data = nullptr;
    // `Allocate` relies on this: it sets `access` for caller memory alone.
    access = Access::Owned;
    capacity = alignment = base = span = length = position = 0;
}

CursorResult ByteCursor::PrepareAlignedRead(uint64_t size, uint64_t fileOffset,
                                            uint64_t sectorSize) {
    if (size > std::numeric_limits<int64_t>::max()) return CursorResult::OutOfMemory;
    const uint64_t misalignment = fileOffset % sectorSize;
    // For 100 bytes at offset 1000 in sectors of 512, `misalignment` is 488 and `rounded` is 1024:
    // two sectors, with the window at byte 488.
    const uint64_t rounded = (misalignment + size + sectorSize - 1) / sectorSize * sectorSize;
    if (const CursorResult result = Allocate(rounded, kSectorSize); Failed(result)) return result;

    // A block that was kept still has its old window, so all four fields are set again.
    base = misalignment;
    span = rounded;
    length = size;
    position = 0;
    return CursorResult::Success;
}

bool ByteCursor::Seek(uint64_t target) {
    if (target > length) return false;
    position = target;
    return true;
}

CursorResult ByteCursor::ReadBytes(std::span<uint8_t> out) {
    if (out.size() > Remaining()) return CursorResult::ShortInput;
    std::ranges::copy(Advance(out.size()), out.begin());
    return CursorResult::Success;
}

CursorResult ByteCursor::WriteBytes(std::span<const uint8_t> in) {
    if (!HasRoomFor(in.size())) return CursorResult::NoRoom;
    std::ranges::copy(in, Advance(in.size()).begin());
    return CursorResult::Success;
}

CursorResult ByteCursor::WriteZeros(uint64_t size) {
    if (!HasRoomFor(size)) return CursorResult::NoRoom;
    std::ranges::fill(Advance(size), 0);
    return CursorResult::Success;
}

}  // namespace ZARN::Movie
