#!/bin/bash
# The real program under a limit on its address space that its largest
# graph fits in many times over: started with a graph of 60000 vertices and
# edges, the most it reads, it draws it and matches it, and goes on.
# usage: kelpor_limited_under_xvfb.sh KELPOR LIMIT_KIB
set -u
kelpor=$1
limit=$2
source "$(dirname "$0")/../../scripts/xvfb-session.sh"

graph="$session_dir/largest.grf"
awk 'BEGIN { n = 60000; print "p", n, n; for (k = 1; k <= n; ++k) print "a", k, k % n + 1 }' >"$graph"

fail() {
    echo "FAIL: $*" >&2
    cat "$session_dir/kelpor.log" >&2
    exit 1
}

start_xvfb || fail "no X server"
start_kelpor bash -c "ulimit -v $limit && exec '$kelpor' '$graph'"
view=$(show_view) || fail "under ulimit -v $limit, Show > Graph opened no view"
wait_color "$view" FF0000 10 || fail "under ulimit -v $limit, the view shows no red edge"
keys "$view" alt+a Right m
wait_color "$view" 0000FF 10 || fail "under ulimit -v $limit, no matched edge turned blue"
kill -0 "$kelpor_pid" 2>/dev/null || fail "the program ended"
echo "PASS: under ulimit -v $limit the largest graph is drawn and matched"
