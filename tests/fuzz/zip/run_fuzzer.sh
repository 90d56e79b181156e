#!/usr/bin/env bash
# Builds the zip reader's fuzz target with clang (the main build uses g++, which has no libFuzzer) and runs
# it for a bounded time on a seed corpus of the fixture archives. Inputs that crash are kept in OUT_DIR.
# Usage: run_fuzzer.sh SOURCE_DIR ZIP_FIXTURES OUT_DIR [SECONDS]
set -euo pipefail
source_dir="$1"
make_fixtures="$2"
out_dir="$3"
seconds="${4:-20}"
here="$source_dir/tests/fuzz/zip"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out_dir" "$work/corpus"

clang++ -std=c++2b -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I "$here/compat" -I "$source_dir" \
  "$source_dir"/support/zip/*.cpp "$here/archive_fuzzer.cpp" \
  -lz -lbz2 -lzstd -o "$work/archive_fuzzer"

"$make_fixtures" "$work/seeds"
# Small inputs keep each run fast; the seeds are all well below this.
"$work/archive_fuzzer" -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$out_dir/" -print_final_stats=1 "$work/corpus" "$work/seeds"
