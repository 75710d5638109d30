#!/bin/bash
# The real program on a private X server: its main window appears, and after
# File > Open, Show > Graph and Run > Matching the view holds red and blue.
# Started with a file, it has opened it: Show > Graph shows its edges.
# usage: kelpor_under_xvfb.sh KELPOR
set -u
kelpor=$1
source "$(dirname "$0")/../../scripts/xvfb-session.sh"

graph="$session_dir/path.grf"
printf 'p 3 2\na 1 2\na 2 3\n' >"$graph"

fail() {
    echo "FAIL: $*" >&2
    cat "$session_dir/kelpor.log" >&2
    exit 1
}

start_xvfb || fail "no X server"
start_kelpor "$kelpor"
wait_window Kelpor >/dev/null || fail "the main window titled \"Kelpor\" did not appear"
view=$(open_show_match "$graph") || fail "the graph view did not appear"
wait_color "$view" FF0000 5 || fail "the view shows no red edge"
kill -0 "$kelpor_pid" 2>/dev/null || fail "the program ended"

wait_color "$view" 0000FF 4 || fail "no matched edge turned blue within two ticks"

stop_kelpor
start_kelpor "$kelpor" "$graph"
view=$(show_view) || fail "started with a file, Show > Graph opened no view"
wait_color "$view" FF0000 5 || fail "started with a file, the view shows no red edge"
echo "PASS: window, red edges, a blue matched edge; a file given at start"
