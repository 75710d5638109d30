#!/usr/bin/env bash
# Builds everything with AddressSanitizer, UBSan and leak detection, and runs
# every test with CTest.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" test
cmake -S "$top" -B "$top/build/test" -DCMAKE_BUILD_TYPE=Debug -DKELPOR_SANITIZE=ON >/dev/null
cmake --build "$top/build/test" -j "$(nproc)"
cd "$top/build/test"
ctest --output-on-failure -j "$(nproc)"
