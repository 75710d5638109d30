#!/usr/bin/env bash
# Builds everything with AddressSanitizer, UBSan and leak detection, and the
# fuzzers with clang in build/fuzz, and runs every test with CTest, a brief
# run of each fuzzer among them; then the library tests once more in an
# optimised build without sanitizers, where the record pool and the slot
# spaces serve every block instead of the sanitizer's heap, with the Python
# module and its tests and the installed package's test; last the thread
# test under ThreadSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" test
cmake -S "$top" -B "$top/build/fuzz" -DCMAKE_CXX_COMPILER=clang++ \
  -DKELPOR_FUZZ=ON -DKELPOR_UI=OFF -DKELPOR_TESTS=OFF >/dev/null
cmake --build "$top/build/fuzz" -j "$(nproc)"
cmake -S "$top" -B "$top/build/test" -DCMAKE_BUILD_TYPE=Debug -DKELPOR_SANITIZE=ON \
  -DKELPOR_FUZZ_BUILD_DIR="$top/build/fuzz" >/dev/null
cmake --build "$top/build/test" -j "$(nproc)"
(cd "$top/build/test" && ctest --output-on-failure -j "$(nproc)")

# Debian's interpreter, which the Python packages installed above serve.
cmake -S "$top" -B "$top/build/test-release" -DCMAKE_BUILD_TYPE=Release -DKELPOR_UI=OFF \
  -DKELPOR_PYTHON=ON -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
cmake --build "$top/build/test-release" -j "$(nproc)"
(cd "$top/build/test-release" && ctest --output-on-failure -j "$(nproc)")

cmake -S "$top" -B "$top/build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELPOR_THREAD_SANITIZE=ON \
  -DKELPOR_UI=OFF >/dev/null
cmake --build "$top/build/tsan" -j "$(nproc)" --target library_thread_test
(cd "$top/build/tsan" && ctest --output-on-failure -L tsan)
