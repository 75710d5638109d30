// kelpor-gen FAMILY N SEED: writes a graph of the family as a .grf file on
// standard output. kelpor-gen random N SEED EDGES: G(N, EDGES), written as
// it is drawn, for graphs larger than memory.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bench/GraphFamilies.h"

namespace {

// The whole text must be one number within the type's range: from_chars skips no blanks and takes
// no plus sign, and the test of the end turns down a tail, so "12x" fails, as does 4294967296 for
// a 32-bit N.
template <class Number>
bool parseNumber(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

void printUsage() {
    std::string families;
    for (std::string_view name : kelpor::bench::familyNames()) families += " " + std::string(name);
    std::fprintf(stderr, "usage: kelpor-gen FAMILY N SEED\n       kelpor-gen random N SEED EDGES\nfamilies:%s\n",
                 families.c_str());
}

int streamRandom(std::uint32_t n, std::uint64_t seed, std::string_view edges) {
    std::uint64_t m = 0;
    if (!parseNumber(edges, m)) {
        printUsage();
        return 2;
    }
    try {
        // Arguments the generator throws on end in status 2. A return of false, a graph that could
        // not be written, falls out of the try block to the message below and status 1.
        if (kelpor::bench::writeRandomGrf(n, m, seed, stdout)) return 0;
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "kelpor-gen: %s\n", error.what());
        return 2;
    }
    std::fputs("kelpor-gen: cannot write the graph\n", stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint32_t n = 0;
    std::uint64_t seed = 0;
    // The tests run left to right, so argv[2] and argv[3] are read once argc is known to be 4 or
    // 5. "random" without EDGES goes on to makeFamilyGraph like any other name.
    if (argc < 4 || argc > 5 || !parseNumber(argv[2], n) || !parseNumber(argv[3], seed) ||
        (argc == 5 && std::string_view(argv[1]) != "random")) {
        printUsage();
        return 2;
    }
    if (argc == 5) return streamRandom(n, seed, argv[4]);
    std::string text;
    try {
        text = kelpor::bench::grfText(kelpor::bench::makeFamilyGraph(argv[1], n, seed));
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "kelpor-gen: %s\n", error.what());
        printUsage();
        return 2;
    }
    // fwrite may do no more than fill stdio's buffer, so a full disk can show first at the flush;
    // both are tested.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        std::fputs("kelpor-gen: cannot write the graph\n", stderr);
        return 1;
    }
    return 0;
}
