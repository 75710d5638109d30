// Readers for graph files in formats other than the program's own: the
// DIMACS edge format, Matrix Market coordinate matrices and plain edge lists.
//
// DIMACS: "c" lines are comments, one header "p edge <n> <m>" (or "p col")
// comes before the m lines "e <u> <v>" of 1-based vertices, each perhaps
// with a weight. Every edge is kept as given, loops and parallel edges
// included.
//
// Matrix Market: the banner "%%MatrixMarket matrix coordinate <field>
// <symmetry>", "%" comments, the size line "<rows> <columns> <entries>" of a
// square matrix, then the entry lines. An entry (i, j) is the edge i-j; an
// unordered pair gives one edge however often it appears, in the order of
// its first appearance. A complex or hermitian matrix reads as its pattern.
// What the format does not allow but reads all the same (a value out of
// range, an entry outside the symmetry's triangle) is a warning, or an error
// when strict.
//
// Plain edge list: one "<u> <v>" pair a line, anything after it ignored;
// "#" and "%" lines are comments. Vertices are numbered from 0 (or from 1
// when asked), and the count is the largest number plus one.
//
// All read line by line: a line names its number in every message, and a
// line longer than the readers take is refused, unless it is a comment or an
// edge list's line whose second number ends within what they take.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "graph/Reader.h"

namespace kelpor {

enum class InputFormat { Grf, Dimacs, Mtx, Edges };

// "grf", "dimacs", "mtx", "edges" in any case; nullopt for anything else.
std::optional<InputFormat> parseInputFormat(std::string_view name);
// The format a file's name names, in any case and behind a ".gz": ".grf";
// ".mtx" Matrix Market; ".dimacs" and ".col" DIMACS; ".edges" and
// ".edgelist" plain edge lists. None for any other name.
std::optional<InputFormat> formatNamedBy(std::string_view path);
// The format a file's name suggests when none is asked for: the one it
// names, else grf.
InputFormat formatOfPath(std::string_view path);
// The format an input's first bytes (inflated) look like: grf when they
// begin with "p" and no DIMACS kind; Matrix Market by its banner; DIMACS
// or a plain edge list by the first line that is no comment among the
// first 64. None when they look like no format.
std::optional<InputFormat> formatLookedLike(std::string_view start);

ReadResult readGraphIn(InputFormat format, const std::string& path, const ReadOptions& options);
ReadResult readGraphInFromStream(InputFormat format, std::FILE* stream, const ReadOptions& options);
ReadResult readGraphInFromText(InputFormat format, std::string_view text, const ReadOptions& options);

// Grf reads exactly as readGraph, readGraphFromStream and readGraphFromText do.
ReadResult readGraphIn(InputFormat format, const std::string& path, ReadLimits limits,
                       ReadInto into = ReadInto::Records);
ReadResult readGraphInFromStream(InputFormat format, std::FILE* stream, ReadLimits limits,
                                 ReadInto into = ReadInto::Records);
ReadResult readGraphInFromText(InputFormat format, std::string_view text, ReadLimits limits,
                               ReadInto into = ReadInto::Records);

}  // namespace kelpor
