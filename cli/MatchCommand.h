// kelpor-match: read a graph, compute a maximum matching, print it.
#pragma once

#include <cstdio>

#include "cli/checker/Checker.h"
#include "graph/Records.h"

namespace kelpor {

// The engine's result after a completed run in the terms of the output and
// of the checker: 1-based, with its barrier (possibly empty) as the certificate.
Solution resultOf(const GraphData* graph);

// Runs the command as main would and returns the exit status. Output goes
// to `out`, diagnostics to `err`.
int runMatchCommand(int argc, const char* const* argv, std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace kelpor
