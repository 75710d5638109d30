// Any bytes in any format: the reader gives a graph or a failure that says
// why, leaves no block behind, and never ends the process itself (libFuzzer
// reports a target that calls exit).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzInput.h"
#include "graph/Formats.h"
#include "graph/Storage.h"

namespace {

void fail(const char* rule) {
    std::fprintf(stderr, "fuzz_reader: %s\n", rule);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = kelpor::fuzz::splitInput(data, size);
    if (!input) return 0;
    const std::int64_t blocksBefore = kelpor::liveBlockCount();
    kelpor::ReadResult result = kelpor::readGraphInFromText(input->format, input->text, kelpor::fuzz::kFuzzLimits);
    if (result.ok()) {
        if (result.graph == nullptr) fail("a read that succeeds returns a graph");
        kelpor::freeGraph(result.graph);
    } else {
        if (result.graph != nullptr) fail("a read that fails returns no graph");
        if (result.message.empty()) fail("a read that fails says why");
    }
    if (kelpor::liveBlockCount() != blocksBefore) fail("a read leaves no block behind once its graph is freed");
    return 0;
}
