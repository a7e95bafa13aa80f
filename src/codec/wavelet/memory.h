#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/os/buffer_allocator.h"

namespace ZARN::Codec {

constexpr size_t RoundUp(size_t value, size_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

/// Owned bytes that begin at a cache line and are not initialised.
class AlignedBuffer {
public:
    static constexpr size_t kAlignment = 64;

    AlignedBuffer() = default;
    /// Throws `std::bad_alloc`. A null `allocator` is the heap.
    AlignedBuffer(BufferAllocator* allocator, size_t size);

    size_t Size() const { return block ? block.get_deleter().size : 0; }
    std::span<uint8_t> Bytes() const { return {block.get(), Size()}; }
    template <typename Sample>
    std::span<Sample> As() const {
        return {reinterpret_cast<Sample*>(block.get()), Size() / sizeof(Sample)};
    }

private:
    struct Release {
        BufferAllocator* allocator;
        size_t size;

        void operator()(uint8_t* bytes) const { allocator->FreeAligned(bytes); }
    };

    std::unique_ptr<uint8_t, Release> block;
};

/// Hands out consecutive pieces of someone else's block, with no alignment of its own.
struct BumpAllocator {
    explicit BumpAllocator(std::span<uint8_t> block) : remaining(block) {}

    std::span<uint8_t> remaining;
};

/// Null, with nothing changed, if there is no room for `count` samples.
template <typename Sample>
Sample* BumpAllocate(BumpAllocator& cursor, size_t count) {
    if (count > cursor.remaining.size() / sizeof(Sample)) return nullptr;
    auto* const piece = reinterpret_cast<Sample*>(cursor.remaining.data());
    cursor.remaining = cursor.remaining.subspan(count * sizeof(Sample));
    return piece;
}

}  // namespace ZARN::Codec
