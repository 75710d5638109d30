// Work cut into equal blocks, one thread a block.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace kelpor {

// Below this many items a block is not worth a thread of its own.
inline constexpr std::uint64_t kItemsPerThread = 1u << 16;

// The threads worth starting for `count` items, at most `threads`, each
// with at least `least` items.
inline unsigned threadsFor(unsigned threads, std::uint64_t count, std::uint64_t least = kItemsPerThread) {
    const std::uint64_t worth = std::max<std::uint64_t>(1, count / std::max<std::uint64_t>(least, 1));
    return static_cast<unsigned>(std::clamp<std::uint64_t>(threads, 1, worth));
}

// Calls body(block, begin, end) for `blocks` blocks that cut [0, count) in
// order, each on a thread of its own; the calling thread takes block 0, and
// any block whose thread the system refuses. Returns once all are done,
// rethrowing the first block's exception, if any.
template <class Body>
void forEachBlock(unsigned blocks, std::uint64_t count, Body&& body) {
    blocks = std::max(blocks, 1u);
    const auto bound = [&](unsigned k) { return count / blocks * k + std::min<std::uint64_t>(k, count % blocks); };
    if (blocks == 1) {
        body(0u, std::uint64_t{0}, count);
        return;
    }
    std::vector<std::exception_ptr> errors(blocks);
    std::vector<std::thread> workers;
    workers.reserve(blocks);
    std::vector<unsigned> refused;
    refused.reserve(blocks);
    const auto run = [&](unsigned k) {
        try {
            body(k, bound(k), bound(k + 1));
        } catch (...) {
            errors[k] = std::current_exception();
        }
    };
    for (unsigned k = 1; k < blocks; ++k) {
        try {
            workers.emplace_back(run, k);
        } catch (const std::system_error&) {
            refused.push_back(k);
        }
    }
    run(0);
    for (unsigned k : refused) run(k);
    for (std::thread& worker : workers) worker.join();
    for (const std::exception_ptr& error : errors) {
        if (error) std::rethrow_exception(error);
    }
}

}  // namespace kelpor
