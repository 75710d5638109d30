#!/usr/bin/env bash
# Builds everything with AddressSanitizer, UBSan and leak detection, and the
# fuzzers with clang in build/fuzz, and runs every test with CTest, a brief
# run of each fuzzer among them; then the tests once more in an optimised
# build without sanitizers, where the heap blocks are the program's own and
# limits on address space (ulimit -v) apply, the desktop program's too, with
# the Python package, which CTest installs with pip into a folder of the
# build and tests there, and the installed package's test; last the thread tests
# under ThreadSanitizer, the parallel reader's among them.
# Build output is shown only when a build fails, and each test run prints
# its failures in full but only a summary when everything passes.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# quietly NAME CMD...: runs CMD with its output in a log, shown if it fails.
quietly() {
  local name=$1
  shift
  echo "test.sh: $name"
  if ! "$@" >"$logs/$name.log" 2>&1; then
    cat "$logs/$name.log"
    echo "test.sh: $name failed" >&2
    exit 1
  fi
}

# run_tests BUILD [CTEST_ARGUMENTS...]: ctest in BUILD; the whole output on
# failure, else its summary.
run_tests() {
  local build=$1 log=$logs/ctest.log status=0
  shift
  echo "test.sh: ctest in $build $*"
  (cd "$build" && ctest --output-on-failure -j "$(nproc)" "$@") >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$log"
    exit "$status"
  fi
  sed -n '/tests passed/,$p' "$log"
}

quietly install-deps "$top/scripts/install-deps.sh" test
quietly configure-fuzz cmake -S "$top" -B "$top/build/fuzz" -DCMAKE_CXX_COMPILER=clang++ \
  -DKELPOR_FUZZ=ON -DKELPOR_UI=OFF -DKELPOR_TESTS=OFF
quietly build-fuzz cmake --build "$top/build/fuzz" -j "$(nproc)"
quietly configure-test cmake -S "$top" -B "$top/build/test" -DCMAKE_BUILD_TYPE=Debug -DKELPOR_SANITIZE=ON \
  -DKELPOR_FUZZ_BUILD_DIR="$top/build/fuzz"
quietly build-test cmake --build "$top/build/test" -j "$(nproc)"
run_tests "$top/build/test"

# Debian's interpreter, which the Python packages installed above serve.
quietly configure-release cmake -S "$top" -B "$top/build/test-release" -DCMAKE_BUILD_TYPE=Release -DKELPOR_UI=ON \
  -DKELPOR_PYTHON=ON -DPython3_EXECUTABLE=/usr/bin/python3
quietly build-release cmake --build "$top/build/test-release" -j "$(nproc)"
run_tests "$top/build/test-release"

quietly configure-tsan cmake -S "$top" -B "$top/build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELPOR_THREAD_SANITIZE=ON -DKELPOR_UI=OFF
quietly build-tsan cmake --build "$top/build/tsan" -j "$(nproc)" --target library_thread_test arena_thread_test \
  parallel_reader_test compact_graph_test parallel_start_test
run_tests "$top/build/tsan" -L tsan
