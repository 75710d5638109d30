#!/usr/bin/env bash
# Installs a build into a prefix of its own, then builds examples/library
# against it with find_package (shared and static), with pkg-config, and by
# hand against the static library with clang++ and with g++ -fno-lto, and
# runs each program: its output must be the README's. With a Python
# interpreter and the package's folder, the installed module must import and match.
# usage: check-package.sh SOURCE_DIR BUILD_DIR [PYTHON PYTHON_DIR]
set -euo pipefail
source_dir=$1
build_dir=$2
work=$build_dir/package-test
prefix=$work/prefix
rm -rf "$work"
mkdir -p "$work"

cmake --install "$build_dir" --prefix "$prefix" >/dev/null

example=$source_dir/examples/library
# The README shows the program and its output word for word.
readme=$(cat "$source_dir/README.md")
for shown in "$example/main.cpp" "$example/expected-output.txt"; do
  if [[ "$readme" != *"$(cat "$shown")"* ]]; then
    echo "README.md does not show $shown as it stands" >&2
    exit 1
  fi
done

check_output() {
  local program=$1
  if ! diff -u "$example/expected-output.txt" <("$program"); then
    echo "$program: output differs from the expected output" >&2
    exit 1
  fi
  echo "ok: $program"
}

cmake -S "$example" -B "$work/find" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/find" >/dev/null
check_output "$work/find/example"
check_output "$work/find/example-static"

pc_dir=$(dirname "$(find "$prefix" -name kelpor.pc)")
export PKG_CONFIG_PATH=$pc_dir
cmake -S "$example" -B "$work/pkg-config" -DCMAKE_BUILD_TYPE=Release \
  -DKELPOR_WITH_PKG_CONFIG=ON >/dev/null
cmake --build "$work/pkg-config" >/dev/null
check_output "$work/pkg-config/example"

# The archive must hold machine code that any compiler links, not only
# link-time objects for the GCC that built it.
read -ra cflags <<<"$(pkg-config --cflags kelpor)"
archive=$(pkg-config --variable=libdir kelpor)/libkelpor.a
for compiler in clang++ "g++ -fno-lto"; do
  read -ra command <<<"$compiler"
  program=$work/static-${command[0]}
  "${command[@]}" -std=c++20 "${cflags[@]}" "$example/main.cpp" "$archive" -lz -o "$program"
  check_output "$program"
done

if [ $# -ge 4 ]; then
  PYTHONPATH=$prefix/$4 "$3" -c '
import kelpor, sys
assert kelpor.__file__.startswith(sys.argv[1]), kelpor.__file__
assert len(kelpor.maximum_matching([(0, 1), (1, 2), (2, 3)], n=4)) == 2
print("ok: the installed module", kelpor.__file__)
' "$prefix"
fi
