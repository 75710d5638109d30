#!/usr/bin/env bash
# Installs a build into a prefix of its own and builds examples/library
# against it with find_package (shared and static) and with pkg-config, at
# the compiler's own standard, then by hand against the static library with
# clang++ and with g++ -fno-lto as C++17, every warning an error; runs each
# program: its output must be the README's. By hand it also builds and runs
# tests/package/Consumer.cpp, the headers' call forms, as C++17 and C++20.
# With a Python interpreter and the package's folder, the installed module
# must import, match, give the version and have its type stubs beside it.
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
# What a careful user compiles with; the headers must not be why it fails.
strict=(-Wall -Wextra -Wpedantic -Werror)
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

# At the compiler's own standard: g++ 12's is C++17.
cmake -S "$example" -B "$work/find" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="${strict[*]}" >/dev/null
cmake --build "$work/find" >/dev/null
check_output "$work/find/example"
check_output "$work/find/example-static"

pc_dir=$(dirname "$(find "$prefix" -name kelpor.pc)")
export PKG_CONFIG_PATH=$pc_dir
cmake -S "$example" -B "$work/pkg-config" -DCMAKE_BUILD_TYPE=Release \
  -DKELPOR_WITH_PKG_CONFIG=ON -DCMAKE_CXX_FLAGS="${strict[*]}" >/dev/null
cmake --build "$work/pkg-config" >/dev/null
check_output "$work/pkg-config/example"

# By hand, as a program outside CMake builds: against the archive, which
# must hold machine code that any compiler links, not only link-time objects
# for the GCC that built it; the README's program as C++17, and a consumer of
# every call form as C++17 and as C++20.
read -ra cflags <<<"$(pkg-config --cflags kelpor)"
archive=$(pkg-config --variable=libdir kelpor)/libkelpor.a
version=$(pkg-config --modversion kelpor)
# build_static "COMPILER [FLAGS]" STANDARD SOURCE PROGRAM
build_static() {
  local -a compiler
  read -ra compiler <<<"$1"
  "${compiler[@]}" -std="$2" "${strict[@]}" "${cflags[@]}" "$3" "$archive" -lz -o "$4"
}
for compiler in clang++ "g++ -fno-lto"; do
  name=${compiler%% *}
  build_static "$compiler" c++17 "$example/main.cpp" "$work/static-$name"
  check_output "$work/static-$name"
  for standard in c++17 c++20; do
    consumer=$work/consumer-$name-$standard
    build_static "$compiler" "$standard" "$source_dir/tests/package/Consumer.cpp" "$consumer"
    "$consumer" "$version"
    echo "ok: $consumer"
  done
done

if [ $# -ge 4 ]; then
  PYTHONPATH=$prefix/$4 "$3" -c '
import kelpor, pathlib, sys
assert kelpor.__file__.startswith(sys.argv[1]), kelpor.__file__
assert kelpor.__version__ == sys.argv[2], kelpor.__version__
assert len(kelpor.maximum_matching([(0, 1), (1, 2), (2, 3)], n=4)) == 2
package = pathlib.Path(kelpor.__file__).parent
for typed in ("py.typed", "__init__.pyi", "_kelpor.pyi"):
    assert (package / typed).is_file(), f"{package} lacks {typed}"
print("ok: the installed module", kelpor.__file__)
' "$prefix" "$version"
fi
