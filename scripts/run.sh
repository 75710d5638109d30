#!/usr/bin/env bash
# Builds Release and starts the desktop program; where the display cannot be
# opened, matches a bundled example with kelpor-match instead.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" run
cmake -S "$top" -B "$top/build/release" -DCMAKE_BUILD_TYPE=Release -DKELPOR_TESTS=OFF >/dev/null
cmake --build "$top/build/release" -j "$(nproc)" >/dev/null
exec "$top/scripts/launch.sh" "$top/build/release" "$@"
