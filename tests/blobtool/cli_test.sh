#!/usr/bin/env bash
# blobtool as an operator uses it: the main flows on the sample data, and the
# exit codes scripts rely on (0 ok, 1 data error, 2 usage error).
set -uo pipefail
tool="$1"; root="$2"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
fail=0
expect() {  # expect CODE DESCRIPTION CMD...
  local want="$1" what="$2"; shift 2
  "$@" >"$work/out" 2>"$work/err"; local got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: $what: exit $got, want $want"; cat "$work/out" "$work/err"; fail=1
  else
    echo "ok: $what"
  fi
}
dict="$root/samples/dict.bin"
blocks=("$root"/samples/blocks/*.rlp)

expect 0 "roundtrip on the samples" "$tool" roundtrip --dict "$dict" --limit 131072 --drop-blob-txs "${blocks[@]}"
grep -q "roundtrip ok: 5 blocks" "$work/out" || { echo "FAIL: roundtrip summary"; fail=1; }
expect 0 "compress" "$tool" compress --dict "$dict" --limit 65536 --drop-blob-txs --batch-every 2 -o "$work/blobs" "${blocks[@]}"
grep -q "% full" "$work/out" || { echo "FAIL: compress shows blob fullness"; fail=1; }
expect 0 "inspect with dictionary" "$tool" inspect "$work/blobs/blob-000.bin" --dict "$dict"
grep -q "matches" "$work/out" || { echo "FAIL: inspect names the dictionary"; fail=1; }
expect 0 "decompress --split" "$tool" decompress --dict "$dict" "$work"/blobs/blob-*.bin -o "$work/split" --split
[ "$(ls "$work/split" | wc -l)" -eq 5 ] || { echo "FAIL: five block files"; fail=1; }
expect 1 "a block type the compressor refuses" "$tool" compress --dict "$dict" --limit 131072 -o "$work/x" "$root/samples/blocks/22431084.rlp"
expect 1 "an oversized block stops the run" "$tool" compress --dict "$dict" --limit 4096 --drop-blob-txs -o "$work/y" "$root/samples/blocks/17034870.rlp"
expect 0 "... unless it is skipped" "$tool" compress --dict "$dict" --limit 4096 --drop-blob-txs --skip-oversized -o "$work/y" "$root/samples/blocks/17034870.rlp"
expect 1 "a missing blob" "$tool" inspect /no/such/blob
expect 1 "a missing dictionary" "$tool" decompress --dict /no/such/dict "$work/blobs/blob-000.bin" -o "$work/z"
expect 1 "a blob the wrong dictionary cannot read" "$tool" decompress --dict "$root/tests/fixtures/mainnet/senders.txt" "$work/blobs/blob-000.bin" -o "$work/z"
expect 2 "no arguments" "$tool" compress
expect 2 "unknown option" "$tool" roundtrip --frobnicate
expect 2 "unknown command" "$tool" frobnicate
expect 0 "help with an example" "$tool" compress --help
grep -q "example" "$work/out" || { echo "FAIL: help has an example"; fail=1; }
exit $fail
