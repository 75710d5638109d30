#!/usr/bin/env bash
# Seeds a fuzzer's corpus directory: every graph of examples/ and fuzz/seeds/
# with the byte in front that picks its format (see FuzzInput.h); a .gz
# seed by the name in front of its ending.
#   make-corpus.sh DIR
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?usage: make-corpus.sh DIR}
mkdir -p "$dir"
for file in "$top"/examples/* "$top"/fuzz/seeds/*; do
  case "${file%.gz}" in
    *text-only.grf) byte='\040' ;;
    *.grf) byte='\000' ;;
    *.dimacs) byte='\001' ;;
    *.mtx) byte='\002' ;;
    *one-based.edges) byte='\023' ;;
    *.edges) byte='\003' ;;
    *) continue ;;
  esac
  { printf "$byte"; cat "$file"; } >"$dir/seed-$(basename "$file")"
done
