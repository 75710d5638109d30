#!/usr/bin/env bash
# Starts the desktop program of a build; where the display cannot be opened,
# matches examples/two-pentagons.grf with that build's kelpor-match instead.
# usage: launch.sh BUILD_DIR [FILE]
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$1
shift
said=$(mktemp)
trap 'rm -f "$said"' EXIT

# Standard error goes on to the terminal as it comes, and is kept to see why
# the program ended.
{ "$build/ui/kelpor" "$@" 2>&1 1>&3 3>&- | tee "$said" 1>&2 3>&-; } 3>&1
status=${PIPESTATUS[0]}
if [ "$status" -eq 1 ] && grep -q '^kelpor: \(no display\|cannot open the display\)' "$said"; then
    echo "matching examples/two-pentagons.grf with kelpor-match instead" >&2
    exec "$build/cli/kelpor-match" "$top/examples/two-pentagons.grf"
fi
exit "$status"
