// Phases one at a time, for callers that watch the clock or show progress
// between them.
#pragma once

#include <functional>

#include "engine/Engine.h"
#include "graph/Records.h"

namespace kelpor {

// Runs phases as computeMaximumMatching does, and leaves the same matching,
// but asks `goOn` before each one with what the run has done so far.
// Returns true when a phase found no augmenting path (the matching is then
// maximum and barrierVertices proves it), false when `goOn` said stop: the
// matching reached is valid, but nothing proves it maximum. `done` is what
// the run did, either way.
bool runPhasesWhile(GraphData* graph, const std::function<bool(const RunStats&)>& goOn, RunStats& done);

}  // namespace kelpor
