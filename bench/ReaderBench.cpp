// Reading speed of the graph file reader, in bytes of file text per second.
#include <benchmark/benchmark.h>

#include "bench/BenchGraphs.h"
#include "graph/Reader.h"
#include "graph/Storage.h"

namespace {

// Parses one in-memory text again and again; the graph each parse yields is freed with the timer
// paused, so only reading counts.
void readRandomGraph(benchmark::State& state) {
    const auto m = static_cast<std::uint32_t>(state.range(0));
    // Three edges per vertex: m = 60000 gives 20000 vertices.
    const std::string text = kelpor::bench::randomGraphFile(m / 3, m, 1);
    for (auto _ : state) {
        kelpor::ReadResult result = kelpor::readGraphFromText(text, kelpor::kBatchLimits);
        benchmark::DoNotOptimize(result.graph);
        state.PauseTiming();
        kelpor::freeGraph(result.graph);
        state.ResumeTiming();
    }
    // Bytes over all iterations, which the library divides by the measured time.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

BENCHMARK(readRandomGraph)->Arg(60000)->Arg(1000000)->Arg(6000000)->Unit(benchmark::kMillisecond);

}  // namespace
