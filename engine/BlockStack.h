// A stack for the engine's working stacks (the frames of path finding, the
// pending work of an erasure), which can grow to millions of entries on a
// large graph and are mostly a few entries deep.
//
// A vector doubles and copies: while it grows from k to 2k entries it holds
// 3k, and afterwards up to twice what it uses. Here the entries lie in a
// chain of blocks that never move. The blocks grow from a few entries to a
// fixed size, so that a shallow stack stays small, and the stack holds at
// most one block more than it uses. The blocks come from allocZeroed, so
// the stack obeys the exhaustion rules of every other record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "graph/Storage.h"

namespace kelpor {

template <class T>
class BlockStack {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    static_assert(alignof(T) <= 8, "entries follow an eight-byte header in an eight-byte aligned block");

public:
    BlockStack() = default;
    BlockStack(const BlockStack&) = delete;
    BlockStack& operator=(const BlockStack&) = delete;
    ~BlockStack() {
        while (top_ != nullptr) {
            Block* below = top_->below;
            releaseBlock(top_);
            top_ = below;
        }
        releaseBlock(spare_);
    }

    bool empty() const { return top_ == nullptr || top_->used == 0; }

    void push_back(const T& entry) {
        if (top_ == nullptr || top_->used == top_->capacity) grow();
        new (&top_->entries()[top_->used++]) T(entry);
    }

    T& back() { return top_->entries()[top_->used - 1]; }

    void pop_back() {
        if (--top_->used == 0 && top_->below != nullptr) dropTop();
    }

    // Calls f on every entry, from the bottom of the stack up.
    template <class F>
    void forEach(F f) {
        forEachFrom(top_, f);
    }

    // Calls f on every entry, from the top of the stack down.
    template <class F>
    void forEachFromTop(F f) const {
        for (const Block* block = top_; block != nullptr; block = block->below) {
            for (std::uint32_t k = block->used; k != 0; --k) f(block->entries()[k - 1]);
        }
    }

private:
    // Every block below the top one is full; the top one is empty only when
    // it is the only one.
    // Eight-byte aligned, as every block of the pool is.
    struct Block {
        Block* below;
        std::uint32_t capacity;
        std::uint32_t used;
        T* entries() { return reinterpret_cast<T*>(this + 1); }
        const T* entries() const { return reinterpret_cast<const T*>(this + 1); }
    };
    static constexpr std::uint32_t kFirstCapacity = 8;
    static constexpr std::uint32_t kLargestCapacity = 4096;

    void grow() {
        const std::uint32_t capacity =
            top_ == nullptr ? kFirstCapacity : (top_->capacity < kLargestCapacity / 2 ? 2 * top_->capacity : kLargestCapacity);
        Block* block = spare_;
        spare_ = nullptr;
        if (block == nullptr || block->capacity != capacity) {
            releaseBlock(block);
            block = static_cast<Block*>(allocZeroed(1, sizeof(Block) + std::size_t{capacity} * sizeof(T)));
            block->capacity = capacity;
        }
        block->below = top_;
        block->used = 0;
        top_ = block;
    }

    // The emptied top block is kept as the spare, so that a stack going up
    // and down across a block's edge allocates nothing.
    void dropTop() {
        Block* emptied = top_;
        top_ = emptied->below;
        releaseBlock(spare_);
        spare_ = emptied;
    }

    template <class F>
    static void forEachFrom(Block* block, F& f) {
        // Blocks are few (entries / kLargestCapacity): the recursion is shallow.
        if (block == nullptr) return;
        forEachFrom(block->below, f);
        for (std::uint32_t k = 0; k < block->used; ++k) f(block->entries()[k]);
    }

    Block* top_ = nullptr;
    Block* spare_ = nullptr;
};

}  // namespace kelpor
