#!/usr/bin/env bash
# Builds everything with AddressSanitizer, UBSan and leak detection, and runs
# every test with CTest; then the library tests once more in an optimised
# build without sanitizers, where the record pool and the half-edge space
# serve every block instead of the sanitizer's heap.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" test
cmake -S "$top" -B "$top/build/test" -DCMAKE_BUILD_TYPE=Debug -DKELPOR_SANITIZE=ON >/dev/null
cmake --build "$top/build/test" -j "$(nproc)"
(cd "$top/build/test" && ctest --output-on-failure -j "$(nproc)")

cmake -S "$top" -B "$top/build/test-release" -DCMAKE_BUILD_TYPE=Release -DKELPOR_UI=OFF >/dev/null
cmake --build "$top/build/test-release" -j "$(nproc)"
(cd "$top/build/test-release" && ctest --output-on-failure -j "$(nproc)")
