#include "engine/EngineSteps.h"
namespace kelpor {
std::uint32_t searchLevel = 0;
std::uint32_t bloomCounter = 0;
std::uint8_t levelAugmented = 0;
std::uint8_t phaseAugmented = 0;
void computeMaximumMatching(GraphData*) {}
std::vector<std::pair<std::uint32_t, std::uint32_t>> matchedEdges(const GraphData*) { return {}; }
}
