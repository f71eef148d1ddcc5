/*
 * Allocates, frees and moves blocks so that large ones on Linux begin on a huge page boundary.
 * Both sorts of block come from the C heap, which lets one std::free release either.
 */
#include "texture/image/bigmemory.h"

#include <cstdlib>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace quillmere::texture::image {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kBig = std::size_t(4) << 20;

} // namespace

void* bigAllocate(std::size_t size) {
#ifdef __linux__
    if (size >= kBig) {
        // aligned_alloc wants a multiple of the alignment, so 5 MiB becomes 6 MiB.
        const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
        void* block = std::aligned_alloc(kHugePage, rounded);
        if (block) madvise(block, rounded, MADV_HUGEPAGE); // advice only: ignored when refused
        return block;
    }
#endif
    // A request for zero bytes still takes one, so nullptr means only out of memory.
    return std::malloc(size == 0 ? 1 : size);
}

void bigFree(void* block) {
    std::free(block);
}

void* bigReallocate(void* block, std::size_t oldSize, std::size_t newSize) {
    if (!block) return bigAllocate(newSize);
    void* moved = bigAllocate(newSize);
    if (!moved) return nullptr; // the old block stays valid, as with realloc
    std::memcpy(moved, block, oldSize < newSize ? oldSize : newSize);
    bigFree(block);
    return moved;
}

} // namespace quillmere::texture::image
