#!/usr/bin/env bash
# Runs one fuzzer for SECONDS on one core, on CORPUS seeded with the example
# graphs. Findings go to CORPUS.findings/ and the fuzzer's output to
# CORPUS.log; prints the executions and exits non-zero on any finding.
#   run-one.sh FUZZER CORPUS SECONDS
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fuzzer=${1:?usage: run-one.sh FUZZER CORPUS SECONDS}
corpus=${2:?usage: run-one.sh FUZZER CORPUS SECONDS}
seconds=${3:?usage: run-one.sh FUZZER CORPUS SECONDS}
corpus=${corpus%/}
name=$(basename "$fuzzer")
findings=$corpus.findings
log=$corpus.log

"$here/make-corpus.sh" "$corpus"
mkdir -p "$findings"
status=0
# The limits keep every input far below a second; a slow one is a finding.
# Inputs up to 8 KiB reach the fuzzers' 300 vertices and 600 edges.
"$fuzzer" -max_total_time="$seconds" -timeout=30 -max_len=8192 -print_final_stats=1 \
  -artifact_prefix="$findings/" "$corpus" >"$log" 2>&1 || status=$?

executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
found=$(find "$findings" -type f | wc -l)
if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
  echo "$name: ${executions:-?} executions, FOUND something (status $status):"
  find "$findings" -type f | sed 's/^/  /'
  grep -E -A40 '^(fuzz_[a-z]+:|==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$log" | head -80 || tail -40 "$log"
  exit 1
fi
echo "$name: ${executions:-?} executions in ${seconds} s, nothing found"
