#!/usr/bin/env bash
# Installs the Debian packages a job needs, and only those that are missing.
#   install-deps.sh run    build and start the programs
#   install-deps.sh test   build and run every test, the fuzzers' brief runs, the Python and package tests included
#                          (the pip install of the package and its type check among them)
#   install-deps.sh bench  build the benchmarks and their test, and run bench/run and bench/networkx_bench.py
#   install-deps.sh fuzz   build the fuzzers
set -euo pipefail

run_packages=(cmake g++ make zlib1g-dev qt6-base-dev fonts-dejavu-core)
fuzz_packages=(cmake clang make zlib1g-dev libclang-rt-14-dev libboost-graph-dev)
python_packages=(pybind11-dev python3-dev python3-numpy python3-networkx)
test_packages=("${run_packages[@]}" "${fuzz_packages[@]}" "${python_packages[@]}" libgtest-dev xvfb xdotool
  imagemagick openbox desktop-file-utils shared-mime-info man-db libtsan2 pkg-config python3-pytest python3-scipy
  python3-pip python3-setuptools python3-wheel python3-mypy)
bench_packages=("${run_packages[@]}" "${python_packages[@]}" libbenchmark-dev libboost-graph-dev liblemon-dev
  pkg-config libgtest-dev)

case "${1:-}" in
  run) wanted=("${run_packages[@]}") ;;
  test) wanted=("${test_packages[@]}") ;;
  bench) wanted=("${bench_packages[@]}") ;;
  fuzz) wanted=("${fuzz_packages[@]}") ;;
  *) echo "usage: $0 run|test|bench|fuzz" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "missing packages, and no way to install them as root: ${missing[*]}" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
