#!/usr/bin/env bash
# Builds one libFuzzer target with clang (the main build uses g++, which has no libFuzzer) and runs it for a
# bounded time on its seed corpus. Inputs that crash are kept in OUT_DIR, with the fuzzer's log.
# Usage: run_fuzzer.sh SOURCE_DIR TARGET OUT_DIR SECONDS [SEEDS...]
#   TARGET: zip, url, json or http_request (tests/fuzz/TARGET holds the target's source,
#   tests/fixtures/fuzz/TARGET its seed corpus). SEEDS: more seed folders, or programs that write seed files
#   into the folder they are given (such as the zip fixture writer).
set -euo pipefail
source_dir="$1"
target="$2"
out_dir="$3"
seconds="$4"
shift 4

here="$source_dir/tests/fuzz"
mkdir -p "$out_dir"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The module sources each target links, and the libraries they need.
case "$target" in
  zip)
    sources=("$source_dir"/support/zip/*.cpp)
    libs=(-lz -lbz2 -lzstd)
    max_len=16384
    ;;
  url)
    sources=("$source_dir"/support/url/*.cpp)
    libs=(-licuuc)
    max_len=4096
    ;;
  json)
    sources=("$source_dir"/support/json/*.cpp "$source_dir"/support/url/*.cpp
             "$source_dir"/window_manager_plugin/window_manager/session_file.cpp
             "$source_dir"/window_manager_plugin/app_cache/models.cpp)
    libs=(-licuuc)
    max_len=8192
    ;;
  http_request)
    sources=("$source_dir"/support/zip/*.cpp "$source_dir"/support/json/*.cpp
             "$source_dir"/window_manager_plugin/app_cache/models.cpp
             "$source_dir"/window_manager_plugin/app_cache/mounted_archives.cpp
             "$source_dir"/window_manager_plugin/app_cache/file_memory.cpp
             "$source_dir"/window_manager_plugin/app_cache/protocol_handler.cpp
             "$source_dir/tests/fixtures/zip/zip_writer.cpp")
    libs=(-lz -lbz2 -lzstd)
    max_len=8192
    ;;
  *)
    echo "run_fuzzer.sh: unknown target $target" >&2
    exit 2
    ;;
esac
sources+=("$here/$target/${target}_fuzzer.cpp")

compiler=(clang++)
command -v ccache >/dev/null && compiler=(ccache clang++)
# clang 14 cannot use libstdc++ 12's <expected>; compat/ holds a stand-in for what these modules use.
flags=(-std=c++2b -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
       -I "$here/compat" -I "$source_dir" -I "$source_dir/shell/include")

# One object per source, so that the compiler cache can answer for the files that did not change; two at a time.
objects=()
pids=()
for source in "${sources[@]}"; do
  object="$work/$(echo "${source#"$source_dir"/}" | tr / _).o"
  objects+=("$object")
  "${compiler[@]}" "${flags[@]}" -c "$source" -o "$object" &
  pids+=($!)
  if [ "${#pids[@]}" -ge 2 ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
done
for pid in "${pids[@]}"; do wait "$pid"; done
clang++ -fsanitize=fuzzer,address,undefined "${objects[@]}" "${libs[@]}" -o "$work/fuzzer"

mkdir -p "$work/corpus"
existing=()
[ -d "$source_dir/tests/fixtures/fuzz/$target" ] && existing+=("$source_dir/tests/fixtures/fuzz/$target")
for seed in "$@"; do
  if [ -d "$seed" ]; then
    existing+=("$seed")
  else
    written="$work/seeds-${#existing[@]}"
    "$seed" "$written"
    existing+=("$written")
  fi
done

# -seed fixes the mutation sequence, so that a run can be repeated; a crash names its input file.
"$work/fuzzer" -seed=1 -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$out_dir/" -print_final_stats=1 "$work/corpus" "${existing[@]}"
