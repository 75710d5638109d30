#include "engine/Engine.h"

namespace kelpor {

// Every phase starts from a whole reset, which leaves the state the driver's
// own partial reset leaves, so the matching is the driver's.
bool MatchingEngine::runPhasesWhile(GraphData* graph, const std::function<bool(const RunStats&)>& goOn,
                                    RunStats& done) {
    done = RunStats{};
    runStats_ = RunStats{};
    // Whichever way the run ends, it keeps nothing of the graph.
    struct CacheRelease {
        MatchingEngine& engine;
        ~CacheRelease() { engine.releaseCache(); }
    } cacheRelease{*this};
    try {
        do {
            if (!goOn(done)) return false;
            clearAugmentFlags();
            resetSearchState(graph);
            runPhase(graph);
            ++runStats_.phases;
            done = runStats_;
        } while (phaseAugmented);
    } catch (...) {
        // What was matched so far stays valid; the reset leaves no items or paths behind.
        resetSearchState(graph);
        throw;
    }
    return true;
}

}  // namespace kelpor
