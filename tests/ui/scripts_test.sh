#!/bin/bash
# scripts/launch.sh (the end of scripts/run.sh) falls back to kelpor-match
# where the display cannot be opened; scripts/screenshot.sh says so when the
# program it would photograph is missing.
# usage: scripts_test.sh BUILD_DIR
set -u
build=$1
top=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

expected=$("$build/cli/kelpor-match" "$top/examples/two-pentagons.grf") || fail "kelpor-match"
for display in unset :987; do
    if [ "$display" = unset ]; then
        settings=(-u DISPLAY)
    else
        settings=(DISPLAY=$display)
    fi
    out=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${settings[@]}" ASAN_OPTIONS=detect_leaks=0 \
        "$top/scripts/launch.sh" "$build" 2>"$scratch/err") || fail "display $display: status $?"
    [ "$out" = "$expected" ] || fail "display $display: not kelpor-match's output: $out"
    grep -q '^kelpor: ' "$scratch/err" || fail "display $display: kelpor said nothing"
    grep -q 'kelpor-match instead' "$scratch/err" || fail "display $display: the fallback is not announced"
done

mkdir -p "$scratch/clone"
cp -r "$top/scripts" "$scratch/clone/"
"$scratch/clone/scripts/screenshot.sh" >"$scratch/out" 2>&1 && fail "screenshot.sh without a program succeeded"
grep -q "no program at $scratch/clone/build/release/ui/kelpor: build it with scripts/run.sh" "$scratch/out" ||
    fail "screenshot.sh: $(cat "$scratch/out")"
"$top/scripts/screenshot.sh" "$scratch/none" >"$scratch/out" 2>&1 && fail "screenshot.sh of a missing program succeeded"
grep -q "no program at $scratch/none" "$scratch/out" || fail "screenshot.sh: $(cat "$scratch/out")"
echo "PASS: the fallback to kelpor-match, the missing program named"
