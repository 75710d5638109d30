// A fixed-size array of trivial values, zeroed by the system: its pages are
// mapped as they are first written, so that a large one costs memory only
// where it has been written.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace kelpor {

template <class T>
class Array {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    Array() = default;
    explicit Array(std::uint64_t size) : data_(allocate(size)), size_(size) {}
    Array(Array&& other) noexcept : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    Array& operator=(Array&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }
    ~Array() { std::free(data_); }

    T* data() { return data_; }
    const T* data() const { return data_; }
    std::uint64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::uint64_t i) { return data_[i]; }
    const T& operator[](std::uint64_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

    // Keeps the first `size` values and gives back the rest of the memory.
    void shrink(std::uint64_t size) {
        if (size >= size_) return;
        if (void* smaller = std::realloc(data_, std::max<std::uint64_t>(size, 1) * sizeof(T))) {
            data_ = static_cast<T*>(smaller);
        }
        size_ = size;
    }

private:
    static T* allocate(std::uint64_t size) {
        void* block = std::calloc(size == 0 ? 1 : size, sizeof(T));
        if (block == nullptr) throw std::bad_alloc();
        return static_cast<T*>(block);
    }

    T* data_ = nullptr;
    std::uint64_t size_ = 0;
};

}  // namespace kelpor
