#!/usr/bin/env bash
# Builds the IMAP response fuzz target with clang 14 (libFuzzer, ASan,
# UBSan) from the reader's own source and runs it from the table tests'
# inputs for a fixed time. A crash, a sanitizer report or a difference
# between whole and cut-up reads fails the run; the input that did it is
# left in the work directory.
#   fuzz/run_fuzz.sh <source-dir> <work-dir> [seconds]
set -euo pipefail
src="$1" work="$2" seconds="${3:-30}"
cxx="${CLANGXX:-clang++-14}"
if ! command -v "$cxx" >/dev/null; then
  echo "$cxx is missing (packages clang-14 and libclang-rt-14-dev)" >&2
  exit 1
fi
mkdir -p "$work"
rm -rf "$work/seeds" "$work/corpus"
mkdir -p "$work/seeds" "$work/corpus"

"$cxx" -std=c++20 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$src/src" "$src/fuzz/imap_response_fuzzer.cpp" "$src/src/imap_client/response.cpp" \
  -o "$work/imap_response_fuzzer"
"$cxx" -std=c++20 -O1 -I "$src/tests/unit/imap_client" "$src/fuzz/write_seeds.cpp" \
  -o "$work/write_seeds"
"$work/write_seeds" "$work/seeds"

cd "$work"
exec ./imap_response_fuzzer -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/" corpus seeds
