// A streaming reader of .grf files for the peer programs.
//
// The peers build their own library's graph while reading, edge by edge, so
// that their peak memory holds that graph and a small read buffer, and not
// also a copy of the file or of kelpor's records.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace kelpor::bench {

// Calls onHeader(n, m) once, then onEdge(u, v) for each "a u v" line with
// 0-based ends; skips "c" lines. Throws std::runtime_error on a file it
// cannot read or a line it does not understand: the peers only read the
// files kelpor-gen writes.
template <class OnHeader, class OnEdge>
void scanGrf(const char* path, OnHeader onHeader, OnEdge onEdge) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) throw std::runtime_error(std::string("cannot open ") + path);
    std::setvbuf(file, nullptr, _IOFBF, 1 << 20);
    auto fail = [&](const char* what) {
        std::fclose(file);
        throw std::runtime_error(std::string(path) + ": " + what);
    };
    auto number = [&]() -> std::uint64_t {
        int c = getc_unlocked(file);
        while (c == ' ' || c == '\t') c = getc_unlocked(file);
        if (c < '0' || c > '9') fail("a number was expected");
        std::uint64_t value = 0;
        for (; c >= '0' && c <= '9'; c = getc_unlocked(file)) value = value * 10 + static_cast<unsigned>(c - '0');
        ungetc(c, file);
        return value;
    };
    auto skipLine = [&] {
        int c = getc_unlocked(file);
        while (c != '\n' && c != EOF) c = getc_unlocked(file);
    };

    if (getc_unlocked(file) != 'p') fail("the header \"p n m\" must come first");
    const std::uint64_t n = number();
    const std::uint64_t m = number();
    if (n > UINT32_MAX || m > UINT32_MAX) fail("counts too large");
    onHeader(static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(m));
    skipLine();
    for (int c = getc_unlocked(file); c != EOF; c = getc_unlocked(file)) {
        if (c == 'a') {
            const std::uint64_t u = number();
            const std::uint64_t v = number();
            if (u < 1 || v < 1 || u > n || v > n) fail("an edge end is out of range");
            onEdge(static_cast<std::uint32_t>(u - 1), static_cast<std::uint32_t>(v - 1));
            skipLine();
        } else if (c == 'c') {
            skipLine();
        } else if (c != '\n') {
            fail("an edge line \"a u v\" was expected");
        }
    }
    std::fclose(file);
}

}  // namespace kelpor::bench
