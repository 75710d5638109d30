// Readers for graph files in formats other than the program's own: the
// DIMACS edge format and Matrix Market coordinate matrices.
//
// DIMACS: "c" lines are comments, one header "p edge <n> <m>" (or "p col")
// comes before the m lines "e <u> <v>" of 1-based vertices. Every edge is
// kept as given, loops and parallel edges included.
//
// Matrix Market: the banner "%%MatrixMarket matrix coordinate <field>
// <symmetry>", "%" comments, the size line "<rows> <columns> <entries>" of a
// square matrix, then the entry lines. An entry (i, j) is the edge i-j; an
// unordered pair gives one edge however often it appears, in the order of
// its first appearance.
//
// Both read line by line: a line names its number in every message, and a
// line longer than the readers take is refused, unless it is a comment.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "graph/Reader.h"

namespace kelpor {

enum class InputFormat { Grf, Dimacs, Mtx };

// "grf", "dimacs", "mtx"; nullopt for anything else.
std::optional<InputFormat> parseInputFormat(std::string_view name);
// The format a file's name suggests when none is asked for: ".mtx" is
// Matrix Market, ".dimacs" and ".col" are DIMACS, everything else grf.
InputFormat formatOfPath(std::string_view path);

// Grf reads exactly as readGraph, readGraphFromStream and readGraphFromText do.
ReadResult readGraphIn(InputFormat format, const std::string& path, ReadLimits limits,
                       ReadInto into = ReadInto::Records);
ReadResult readGraphInFromStream(InputFormat format, std::FILE* stream, ReadLimits limits,
                                 ReadInto into = ReadInto::Records);
ReadResult readGraphInFromText(InputFormat format, std::string_view text, ReadLimits limits,
                               ReadInto into = ReadInto::Records);

}  // namespace kelpor
