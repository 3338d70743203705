#pragma once

#include <cstddef>
#include <new>

// An allocator whose blocks start on a boundary of kAlignment bytes (a power
// of two), for buffers that vector kernels load in aligned lines.
template <typename T, std::size_t kAlignment>
class AlignedAllocator
{
public:
    using value_type = T;
    template <typename U>
    struct rebind
    {
        using other = AlignedAllocator<U, kAlignment>;
    };

    AlignedAllocator() noexcept = default;
    template <typename U>
    AlignedAllocator(const AlignedAllocator<U, kAlignment>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{kAlignment}));
    }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete (p, std::align_val_t{kAlignment}); }

    template <typename U>
    bool operator==(const AlignedAllocator<U, kAlignment>&) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!=(const AlignedAllocator<U, kAlignment>&) const noexcept
    {
        return false;
    }
};
