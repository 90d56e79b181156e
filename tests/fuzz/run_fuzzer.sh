#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (the main build uses g++, which has no libFuzzer) and runs one of
# them for a bounded time on its seed corpus. Inputs that crash are kept in OUT_DIR/TARGET, with the log.
# Usage: run_fuzzer.sh build SOURCE_DIR OUT_DIR
#          every target, each module source compiled once for all of them (OUT_DIR/bin/TARGET)
#        run_fuzzer.sh run SOURCE_DIR TARGET OUT_DIR SECONDS [SEEDS...]
#   TARGET: a folder of tests/fuzz holding TARGET_fuzzer.cpp (tests/fixtures/fuzz/TARGET its seed corpus).
#   SEEDS: more seed folders, or programs that write seed files into the folder they are given (such as the
#   zip fixture writer).
set -euo pipefail
mode="$1"
source_dir="$2"
shift 2
here="$source_dir/tests/fuzz"

# The module sources each target links, and the libraries they need.
target_sources() {
  case "$1" in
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
               "$source_dir"/window_manager_plugin/app_cache/accept_encoding.cpp
               "$source_dir"/window_manager_plugin/app_cache/gzip_member.cpp
               "$source_dir"/window_manager_plugin/app_cache/whole_gzip_members.cpp
               "$source_dir"/support/fs/write_all.cpp
               "$source_dir"/window_manager_plugin/app_cache/protocol_handler.cpp
               "$source_dir/tests/fixtures/zip/zip_writer.cpp")
      libs=(-lz -lbz2 -lzstd)
      max_len=8192
      ;;
    release_manifest)
      sources=("$source_dir"/shell/plugins/updater/release_manifest.cpp "$source_dir"/shell/plugins/updater/minisign.cpp
               "$source_dir"/shell/plugins/updater/signed_version.cpp "$source_dir"/support/semver/*.cpp)
      libs=(-lsodium)
      max_len=8192
      ;;
    *)
      echo "run_fuzzer.sh: unknown target $1" >&2
      exit 2
      ;;
  esac
  sources+=("$here/$1/${1}_fuzzer.cpp")
}

object_of() { echo "$objects_dir/$(echo "${1#"$source_dir"/}" | tr / _).o"; }

build() {
  local out_dir="$1"
  objects_dir="$out_dir/objects"
  rm -rf "$objects_dir" "$out_dir/bin"
  mkdir -p "$objects_dir" "$out_dir/bin"
  local compiler=(clang++)
  command -v ccache >/dev/null && compiler=(ccache clang++)
  # clang 14 cannot use libstdc++ 12's <expected>; compat/ holds a stand-in for what these modules use.
  local flags=(-std=c++2b -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
               -I "$here/compat" -I "$source_dir" -I "$source_dir/shell/include")
  local targets=() all=() target source
  for target_dir in "$here"/*/; do
    target="$(basename "$target_dir")"
    [ -f "$target_dir/${target}_fuzzer.cpp" ] && targets+=("$target")
  done
  for target in "${targets[@]}"; do
    target_sources "$target"
    all+=("${sources[@]}")
  done
  # Each source once, as many at a time as the build may use.
  local jobs="${SIRM_JOBS:-$(nproc)}" pids=()
  while IFS= read -r source; do
    "${compiler[@]}" "${flags[@]}" -c "$source" -o "$(object_of "$source")" &
    pids+=($!)
    if [ "${#pids[@]}" -ge "$jobs" ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
  done < <(printf '%s\n' "${all[@]}" | sort -u)
  for pid in "${pids[@]}"; do wait "$pid"; done
  for target in "${targets[@]}"; do
    target_sources "$target"
    local objects=()
    for source in "${sources[@]}"; do objects+=("$(object_of "$source")"); done
    clang++ -fsanitize=fuzzer,address,undefined "${objects[@]}" "${libs[@]}" -o "$out_dir/bin/$target"
  done
}

run() {
  local target="$1" out_dir="$2" seconds="$3"
  shift 3
  target_sources "$target"
  local fuzzer="$out_dir/bin/$target"
  [ -x "$fuzzer" ] || { echo "run_fuzzer.sh: $fuzzer is not built (run_fuzzer.sh build)" >&2; exit 2; }
  mkdir -p "$out_dir/$target"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/corpus"
  local existing=()
  [ -d "$source_dir/tests/fixtures/fuzz/$target" ] && existing+=("$source_dir/tests/fixtures/fuzz/$target")
  for seed in "$@"; do
    if [ -d "$seed" ]; then
      existing+=("$seed")
    else
      local written="$work/seeds-${#existing[@]}"
      "$seed" "$written"
      existing+=("$written")
    fi
  done
  # -seed fixes the mutation sequence, so that a run can be repeated; a crash names its input file.
  "$fuzzer" -seed=1 -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$out_dir/$target/" -print_final_stats=1 "$work/corpus" "${existing[@]}"
}

case "$mode" in
  build) build "$@" ;;
  run) run "$@" ;;
  *) echo "usage: run_fuzzer.sh build SOURCE_DIR OUT_DIR | run SOURCE_DIR TARGET OUT_DIR SECONDS [SEEDS...]" >&2; exit 2 ;;
esac
