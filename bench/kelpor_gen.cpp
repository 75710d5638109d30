// kelpor-gen FAMILY N SEED: writes a graph of the family as a .grf file on
// standard output.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bench/GraphFamilies.h"

namespace {

template <class Number>
bool parseNumber(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

void printUsage() {
    std::string families;
    for (std::string_view name : kelpor::bench::familyNames()) families += " " + std::string(name);
    std::fprintf(stderr, "usage: kelpor-gen FAMILY N SEED\nfamilies:%s\n", families.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::uint32_t n = 0;
    std::uint64_t seed = 0;
    if (argc != 4 || !parseNumber(argv[2], n) || !parseNumber(argv[3], seed)) {
        printUsage();
        return 2;
    }
    std::string text;
    try {
        text = kelpor::bench::grfText(kelpor::bench::makeFamilyGraph(argv[1], n, seed));
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "kelpor-gen: %s\n", error.what());
        printUsage();
        return 2;
    }
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        std::fputs("kelpor-gen: cannot write the graph\n", stderr);
        return 1;
    }
    return 0;
}
