#pragma once
// Memory for whole pictures and image files. Reserving tens of megabytes
// costs little; touching them for the first time costs one page fault per
// 4 KiB page, which for a 4096 x 4096 picture is most of a conversion's time.
// On Linux, blocks of 4 MiB and more are therefore aligned to 2 MiB and
// asked to be backed by huge pages (madvise), which takes 512 times fewer
// faults. Elsewhere they are ordinary heap blocks.

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace quillmere::texture::image {

void* bigAllocate(std::size_t size); // nullptr when out of memory
void bigFree(void* block);           // nullptr is fine
void* bigReallocate(void* block, std::size_t oldSize,
                    std::size_t newSize); // nullptr when out of memory

template <class T> struct BigAllocator {
    using value_type = T;
    BigAllocator() = default;
    template <class U> BigAllocator(const BigAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        void* p = bigAllocate(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { bigFree(p); }
    template <class U> bool operator==(const BigAllocator<U>&) const noexcept { return true; }
};

// Bytes in such memory.
using BigBytes = std::vector<std::uint8_t, BigAllocator<std::uint8_t>>;

} // namespace quillmere::texture::image
