#!/usr/bin/env bash
# Installs the package from the source tree with pip, as a user would, into
# TARGET alone: offline, with the system's setuptools as build backend, and
# numpy left to the system. TARGET is emptied first, as pip keeps what it
# finds there.
# usage: install-package.sh PYTHON SOURCE_DIR TARGET
set -euo pipefail
python=$1
source_dir=$2
target=$3
rm -rf "$target"
"$python" -m pip install --no-build-isolation --no-deps --no-index --no-cache-dir --target "$target" "$source_dir"
