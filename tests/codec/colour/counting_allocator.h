/*
 * Hands out heap blocks while it keeps the balance of those not yet freed, and refuses requests
 * once exhausted is set.
 */
#pragma once

#include "platform/os/buffer_allocator.h"

namespace ZARN::Codec {

struct CountingAllocator : BufferAllocator {
    int blocks = 0;
    bool exhausted = false;

    void* Allocate(size_t size) override { return AllocateAligned(size, 1); }
    void Free(void* block) override { FreeAligned(block); }
    void* AllocateAligned(size_t size, size_t alignment) override {
        // A refused request is not counted, since its caller gets no block to free.
        blocks += exhausted ? 0 : 1;
        return exhausted ? nullptr : AllocatorOrHeap(nullptr).AllocateAligned(size, alignment);
    }
    void FreeAligned(void* block) override {
        --blocks;
        AllocatorOrHeap(nullptr).FreeAligned(block);
    }
};

}  // namespace ZARN::Codec
