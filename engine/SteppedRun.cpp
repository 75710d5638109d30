#include "engine/SteppedRun.h"

namespace kelpor {

// Every phase starts from a whole reset, which leaves the state the driver's
// own partial reset leaves, so the matching is the driver's.
bool runPhasesWhile(GraphData* graph, const std::function<bool(const RunStats&)>& goOn, RunStats& done) {
    done = RunStats{};
    // The engine counts blooms and augmentations for the whole program.
    const std::uint32_t bloomsBefore = bloomCounter;
    const std::uint64_t augmentationsBefore = lastRunStats().augmentations;
    try {
        do {
            if (!goOn(done)) return false;
            clearAugmentFlags();
            resetSearchState(graph);
            runPhase(graph);
            ++done.phases;
            done.blooms = bloomCounter - bloomsBefore;
            done.augmentations = lastRunStats().augmentations - augmentationsBefore;
        } while (phaseAugmented);
    } catch (...) {
        // What was matched so far stays valid; the reset leaves no items or paths behind.
        resetSearchState(graph);
        throw;
    }
    return true;
}

}  // namespace kelpor
