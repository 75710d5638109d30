#!/bin/bash
# Makes docs/screenshot.png: the graph view of the real program with its
# matched edges at their blue moment.
# usage: scripts/screenshot.sh [KELPOR [GRAPH_FILE]]
# The defaults are build/release/ui/kelpor, which scripts/run.sh builds, and
# the Petersen graph below.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
kelpor=${1:-$root/build/release/ui/kelpor}
if [ ! -x "$kelpor" ]; then
    echo "screenshot.sh: no program at $kelpor: build it with scripts/run.sh, or name one" >&2
    exit 1
fi
source "$root/scripts/xvfb-session.sh"

graph=${2:-$session_dir/petersen.grf}
if [ $# -lt 2 ]; then
    cat >"$graph" <<'GRF'
p 10 15
c The Petersen graph: an outer and an inner five-cycle joined by spokes.
a 1 2
a 2 3
a 3 4
a 4 5
a 5 1
a 1 6
a 2 7
a 3 8
a 4 9
a 5 10
a 6 8
a 8 10
a 10 7
a 7 9
a 9 6
GRF
fi

start_xvfb
start_kelpor "$kelpor"
view=$(open_show_match "$graph")
if ! wait_color "$view" 0000FF 4; then
    echo "no matched edge turned blue: does the engine find a matching?" >&2
    exit 1
fi
mkdir -p "$root/docs"
import -window "$view" "$root/docs/screenshot.png"
echo "wrote $root/docs/screenshot.png"
