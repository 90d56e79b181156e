#!/usr/bin/env bash
# zip-probe against the suite's own fixture archives and against archives of two independent writers
# (Python's zipfile and the zip command).
# Usage: zip_probe_test.sh ZIP_PROBE ZIP_FIXTURES SOURCE_DIR
set -uo pipefail
probe="$1"
make_fixtures="$2"
source_dir="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# expect_list ARCHIVE NAME...: the listing is exactly these lines.
expect_list() {
  local archive="$1"; shift
  local want got
  want="$(printf '%s\n' "$@")"
  got="$("$probe" "$archive")" || { fail "listing $archive exited non-zero"; return; }
  [ "$got" = "$want" ] || fail "listing $archive: got [$got], want [$want]"
}

# expect_bytes ARCHIVE NAME FILE: the entry's bytes equal FILE's.
expect_bytes() {
  "$probe" "$1" "$2" >"$work/out" 2>"$work/err" || { fail "$1 $2: exit $? ($(cat "$work/err"))"; return; }
  cmp -s "$work/out" "$3" || fail "$1 $2: bytes differ from $3"
}

# expect_error ARCHIVE NAME TEXT: exits non-zero, prints nothing on stdout, and TEXT on stderr.
expect_error() {
  local status=0
  "$probe" "$1" "$2" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -ne 0 ] || fail "$1 $2: exit 0, want an error"
  [ ! -s "$work/out" ] || fail "$1 $2: wrote to stdout on failure"
  grep -qF -- "$3" "$work/err" || fail "$1 $2: stderr [$(cat "$work/err")] lacks [$3]"
}

"$make_fixtures" "$work/fx" || { echo "zip-fixtures failed" >&2; exit 1; }
fx="$work/fx"
printf 'stored\n' >"$work/stored"
printf 'cp437\n' >"$work/cp437"
: >"$work/empty"

expect_list "$fx/methods.zip" stored.txt deflate.txt bzip2.txt zstd.txt assets/ café.txt naïve.txt
expect_bytes "$fx/methods.zip" stored.txt "$work/stored"
expect_bytes "$fx/methods.zip" café.txt "$work/cp437"
expect_bytes "$fx/methods.zip" assets/ "$work/empty"
"$probe" "$fx/methods.zip" deflate.txt >"$work/deflate" || fail "deflate.txt"
for name in bzip2.txt zstd.txt; do expect_bytes "$fx/methods.zip" "$name" "$work/deflate"; done
expect_bytes "$fx/zip64.zip" big.txt "$work/deflate"
expect_list "$fx/zip64.zip" big.txt small.txt

expect_error "$fx/methods.zip" missing.txt 'No entry named "missing.txt"'
expect_error "$fx/methods.zip" /stored.txt 'No entry named "/stored.txt"'
expect_error "$fx/encrypted.zip" secret.txt 'Entry "secret.txt" is encrypted'
expect_error "$fx/lzma.zip" packed.txt 'Entry "packed.txt" uses unsupported compression method 14'
expect_error "$fx/crc.zip" bad.txt 'Entry "bad.txt" fails its CRC-32 check'
expect_error "$fx/size-mismatch.zip" short.txt 'Entry "short.txt" holds 3000 bytes instead of its declared 3001 bytes'
expect_error "$fx/bomb.zip" bomb.bin 'Entry "bomb.bin" holds more than its declared 1000 bytes'
expect_error "$fx/too-large.zip" huge.bin 'more than the limit of 268435456 bytes'
expect_error "$fx/truncated-cd.zip" a.txt 'Corrupt zip archive'
expect_error "$work/absent.zip" a.txt "$work/absent.zip: No such file or directory"
"$probe" >/dev/null 2>&1 && fail "no arguments: exit 0"

# Python's zipfile, written in place and to an unseekable stream (data descriptors).
if /usr/bin/python3 "$source_dir/tests/fixtures/zip/make_python_zip.py" "$work/py"; then
  for archive in "$work/py.zip" "$work/py-streamed.zip"; do
    expect_list "$archive" docs/ docs/stored.txt docs/deflate.txt docs/bzip2.txt docs/über.txt empty
    for name in docs/stored.txt docs/deflate.txt docs/bzip2.txt docs/über.txt; do
      expect_bytes "$archive" "$name" "$work/py.text"
    done
    expect_bytes "$archive" empty "$work/empty"
  done
else
  fail "make_python_zip.py"
fi

# The zip command: deflate and bzip2 from files, a streamed entry, and forced ZIP64 records.
if command -v zip >/dev/null; then
  mkdir -p "$work/tree/sub"
  cp "$work/py.text" "$work/tree/sub/a.txt"
  cp "$work/deflate" "$work/tree/b.txt"
  (cd "$work/tree" && zip -qr -X "$work/zd.zip" sub b.txt && zip -qr -X -Z bzip2 "$work/zb.zip" sub b.txt \
    && zip -q -X -fz - sub/a.txt <sub/a.txt >"$work/zs.zip") || fail "zip command"
  for archive in "$work/zd.zip" "$work/zb.zip"; do
    expect_list "$archive" sub/ sub/a.txt b.txt
    expect_bytes "$archive" sub/a.txt "$work/py.text"
    expect_bytes "$archive" b.txt "$work/deflate"
  done
  expect_bytes "$work/zs.zip" sub/a.txt "$work/py.text"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "zip-probe: all checks passed"
