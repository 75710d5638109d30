// kelpor-match: read a graph, compute a maximum matching, print it.
#pragma once

#include <cstdio>

namespace kelpor {

// Runs the command as main would and returns the exit status. Output goes
// to `out`, diagnostics to `err`.
int runMatchCommand(int argc, const char* const* argv, std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace kelpor
