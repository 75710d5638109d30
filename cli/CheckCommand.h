// kelpor-check: read a graph and a solution for it, and prove the solution
// right with the independent checker.
#pragma once

#include <cstdio>

namespace kelpor {

// Runs the command as main would and returns the exit status: 0 when every
// rule holds, 3 when one breaks, 1 when a file cannot be read or is
// malformed, 2 on a usage error. A GRAPH or SOLUTION of "-" is read from stdin.
int runCheckCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace kelpor
