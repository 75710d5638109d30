#!/usr/bin/env bash
# Builds Release and starts the desktop program where there is a display;
# otherwise matches a bundled example with kelpor-match.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" run
cmake -S "$top" -B "$top/build/release" -DCMAKE_BUILD_TYPE=Release -DKELPOR_TESTS=OFF >/dev/null
cmake --build "$top/build/release" -j "$(nproc)" >/dev/null
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$top/build/release/ui/kelpor"
fi
echo "no display: matching examples/two-pentagons.grf with kelpor-match"
exec "$top/build/release/cli/kelpor-match" "$top/examples/two-pentagons.grf"
