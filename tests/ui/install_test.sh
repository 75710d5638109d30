#!/bin/bash
# cmake --install puts the desktop program in place with its desktop entry,
# which opens a file given to it, and the MIME type of .grf files.
# usage: install_test.sh BUILD_DIR
set -u
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1 || { cat "$prefix/install.log" >&2; fail "cmake --install"; }
entry=$prefix/share/applications/kelpor.desktop
[ -x "$prefix/bin/kelpor" ] || fail "no bin/kelpor"
[ -f "$prefix/share/icons/hicolor/scalable/apps/kelpor.svg" ] || fail "no icon"
[ -f "$prefix/share/mime/packages/kelpor.xml" ] || fail "no shared-mime-info package file"
problems=$(desktop-file-validate "$entry" 2>&1) || fail "the desktop entry: $problems"
[ -z "$problems" ] || fail "the desktop entry: $problems"
grep -qx 'Exec=kelpor %f' "$entry" || fail "the desktop entry does not hand kelpor the file"
grep -qx 'MimeType=application/x-kelpor-graph;' "$entry" || fail "the desktop entry names no MIME type"
grep -q ':application/x-kelpor-graph:\*\.grf$' "$prefix/share/mime/globs2" 2>/dev/null ||
    fail "the MIME database built from the package file does not give .grf its type"
echo "PASS: program, desktop entry with %f, MIME type of .grf"
