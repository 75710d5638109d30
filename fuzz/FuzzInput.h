// What both fuzzers make of their bytes: the first picks the format (0 grf,
// 1 DIMACS, 2 Matrix Market, 3 plain edge list, then again modulo 4; 16
// added reads edge lists from 1 and grf strictly, 32 added refuses NUL
// bytes in grf), the rest is the file
// text, inflated when it begins with gzip's magic. make-corpus.sh puts that
// byte in front of each seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "graph/Formats.h"
#include "graph/Reader.h"

namespace kelpor::fuzz {

// Small counts keep every input fast; the formats' rules are the same.
inline constexpr ReadLimits kFuzzLimits{300, 600};

struct FuzzInput {
    InputFormat format;
    std::string_view text;
    ReadOptions options;
};

inline std::optional<FuzzInput> splitInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return std::nullopt;
    constexpr InputFormat kFormats[] = {InputFormat::Grf, InputFormat::Dimacs, InputFormat::Mtx, InputFormat::Edges};
    ReadOptions options;
    options.limits = kFuzzLimits;
    options.gunzip = true;
    options.strict = (data[0] & 16) != 0;
    options.oneBased = (data[0] & 16) != 0;
    options.textOnly = (data[0] & 32) != 0;
    return FuzzInput{kFormats[data[0] % 4], std::string_view(reinterpret_cast<const char*>(data + 1), size - 1),
                     options};
}

}  // namespace kelpor::fuzz
