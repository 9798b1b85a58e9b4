#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# decompress and inspect read a blob as hex and as a beacon API sidecar
# document exactly as they read the raw blob.
set -uo pipefail
tool="$1"; root="$2"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }
dict="$root/samples/dict.bin"
m="$root/tests/fixtures/mainnet"
"$tool" compress -q --dict "$dict" --limit 16384 --drop-blob-txs -o "$work/b" "$m/14764013.rlp" "$m/15537393.rlp" "$m/19426587.rlp" \
  "$m/15537394.rlp" "$m/17034869.rlp" || bad "compress"
[ -f "$work/b/blob-001.bin" ] || bad "two blobs at least"
hex() { printf '0x'; od -An -v -tx1 "$1" | tr -d ' \n'; }
hex "$work/b/blob-000.bin" >"$work/000.hex"
printf '{"data":[{"index":"0","blob":"%s"},{"index":"1","blob":"%s"}]}\n' "$(hex "$work/b/blob-000.bin")" \
  "$(hex "$work/b/blob-001.bin")" >"$work/sidecar.json"

"$tool" decompress -q --dict "$dict" "$work/b/blob-000.bin" "$work/b/blob-001.bin" -o "$work/raw.rlp" || bad "raw"
"$tool" decompress -q --dict "$dict" "$work/sidecar.json" -o "$work/sidecar.rlp" || bad "sidecar"
cmp -s "$work/raw.rlp" "$work/sidecar.rlp" || bad "the sidecar's blocks are the raw blobs' blocks"
"$tool" decompress -q --dict "$dict" "$work/b/blob-000.bin" -o "$work/raw0.rlp" || bad "raw 0"
"$tool" decompress -q --dict "$dict" - -o "$work/hex0.rlp" <"$work/000.hex" || bad "hex from stdin"
cmp -s "$work/raw0.rlp" "$work/hex0.rlp" || bad "hex reads as the raw blob"

"$tool" inspect --json "$work/b/blob-000.bin" --dict "$dict" >"$work/raw.json" || bad "inspect raw"
"$tool" inspect --json "$work/000.hex" --dict "$dict" >"$work/hex.json" || bad "inspect hex"
diff <(grep -v '"file"' "$work/raw.json") <(grep -v '"file"' "$work/hex.json") >/dev/null || bad "inspect hex = raw"
"$tool" inspect --json "$work/sidecar.json" --dict "$dict" >"$work/sc.json" || bad "inspect sidecar"
python3 -c "
import json, sys
d = json.load(open(sys.argv[1]))
assert [x['file'] for x in d] == [sys.argv[2] + '[0]', sys.argv[2] + '[1]'], d
" "$work/sc.json" "$work/sidecar.json" || bad "inspect lists both sidecar blobs"

printf '0x3fz' >"$work/bad.hex"
"$tool" inspect "$work/bad.hex" >/dev/null 2>"$work/err"; [ $? -eq 1 ] || bad "bad hex exits 1"
grep -q "bad.hex: invalid hex blob: not a hex digit at offset 4" "$work/err" || { bad "bad hex text"; cat "$work/err"; }
[ $fail -eq 0 ] && echo "blob forms ok"
exit $fail
