// The shared front end of the peer programs bench-lemon and bench-boost.
//
// A peer reads a .grf file, builds its library's graph and times only the
// matching call, so that its figure compares with kelpor-match's match_s.
// Self-loops are dropped (they can never be matched); parallel edges are
// kept, so that each library gets the same edges as kelpor less the loops.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>

namespace kelpor::bench {

struct PeerResult {
    std::uint64_t size;  // edges in the matching
    double seconds;      // the matching call alone
};

template <class F>
double secondsOf(F step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// main for a peer: prints "s <k>" on standard output and "match_s <seconds>"
// on standard error. Exit status 0, 1 for a file it cannot read, 2 for usage.
inline int runPeer(int argc, char** argv, PeerResult (*match)(const char* path)) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.grf\n", argv[0]);
        return 2;
    }
    try {
        const PeerResult result = match(argv[1]);
        std::printf("s %llu\n", static_cast<unsigned long long>(result.size));
        std::fprintf(stderr, "match_s %.6f\n", result.seconds);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
}

}  // namespace kelpor::bench
