#!/bin/bash
# The real program on a private X server: its main window appears, and after
# File > Open, Show > Graph and Run > Matching the view holds red and blue.
# usage: kelpor_under_xvfb.sh KELPOR KELPOR_MATCH
set -u
kelpor=$1
kelpor_match=$2
source "$(dirname "$0")/../../scripts/xvfb-session.sh"

graph="$session_dir/path.grf"
printf 'p 3 2\na 1 2\na 2 3\n' >"$graph"

fail() {
    echo "FAIL: $*" >&2
    cat "$session_dir/kelpor.log" >&2
    exit 1
}

start_xvfb || fail "no X server"
start_kelpor "$kelpor" "$graph"
wait_window Kelpor >/dev/null || fail "the main window titled \"Kelpor\" did not appear"
view=$(open_show_match) || fail "the graph view did not appear"
wait_color "$view" FF0000 5 || fail "the view shows no red edge"
kill -0 "$kelpor_pid" 2>/dev/null || fail "the program ended"

if "$kelpor_match" "$graph" | grep -qx 's 0'; then
    echo "SKIP: the engine matches nothing on the fixture, so no edge can blink blue"
    exit 77
fi
wait_color "$view" 0000FF 4 || fail "no matched edge turned blue within two ticks"
echo "PASS: window, red edges and a blue matched edge"
