// What both fuzzers make of their bytes: the first picks the format (0 grf,
// 1 DIMACS, 2 Matrix Market, then again modulo 3), the rest is the file
// text. make-corpus.sh puts that byte in front of each seed.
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
};

inline std::optional<FuzzInput> splitInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return std::nullopt;
    constexpr InputFormat kFormats[] = {InputFormat::Grf, InputFormat::Dimacs, InputFormat::Mtx};
    return FuzzInput{kFormats[data[0] % 3], std::string_view(reinterpret_cast<const char*>(data + 1), size - 1)};
}

}  // namespace kelpor::fuzz
