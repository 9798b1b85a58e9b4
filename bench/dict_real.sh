#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Dictionaries on real traffic, split in time: the older blocks train, the
# newer ones evaluate. Prints, for Scroll (L2) and for Ethereum mainnet, the
# content per blob and the bytes of the blocks compressed alone, per
# dictionary: none, samples/dict.bin, the newest 64 KiB of the training
# blocks (blobtool dict), the trained 64 KiB (blobtool dict --train) and the
# shipped samples/dict-l2-scroll.bin.
#   bench/dict_real.sh [BLOBTOOL]     (default build/tools/blobtool/blobtool)
set -euo pipefail
cd "$(dirname "$0")/.."
tool="$(realpath "${1:-build/tools/blobtool/blobtool}")"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
real=tests/fixtures/real
# Block files in block-number order.
sorted() { for f in "$@"; do n="${f##*/}"; echo "${n%.rlp} $f"; done | sort -n -u -k1,1 | cut -d' ' -f2; }
mapfile -t scroll < <(sorted "$real"/scroll-zkvm-prover/*.rlp)
mapfile -t eth < <(sorted "$real"/ethereum-zeth-noblob/*.rlp tests/fixtures/mainnet/*.rlp)

table() {  # table LABEL CUT BLOCKS...: train on blocks numbered below CUT, evaluate on the rest
  local label="$1" cut="$2"; shift 2
  local train=() eval=()
  for f in "$@"; do n="${f##*/}"; if [ "${n%.rlp}" -lt "$cut" ]; then train+=("$f"); else eval+=("$f"); fi; done
  "$tool" dict -q -o "$work/$label-newest.bin" "${train[@]}"
  "$tool" dict -q --train -o "$work/$label-trained.bin" "${train[@]}"
  "$tool" dict --evaluate "samples/dict.bin:$work/$label-newest.bin:$work/$label-trained.bin:samples/dict-l2-scroll.bin" \
    --limit 131072 --json "${eval[@]}" 2>/dev/null >"$work/$label.json"
  python3 - "$work/$label.json" "$label" "${#train[@]}" "${#eval[@]}" <<'PY'
import json, os, sys
d = json.load(open(sys.argv[1]))
names = {None: "(none)", "samples/dict.bin": "samples/dict.bin", "samples/dict-l2-scroll.bin": "samples/dict-l2-scroll.bin"}
print(f"\n{sys.argv[2]}: {sys.argv[3]} older blocks train, {sys.argv[4]} newer evaluate ({d['blocks']} blocks)\n")
print("| dictionary | content per blob | vs samples/dict.bin | blocks alone (bytes) | vs newest 64 KiB |")
print("|---|---|---|---|---|")
rows = d["dictionaries"]
base = next(r for r in rows if r["path"] == "samples/dict.bin")
newest = next(r for r in rows if r["path"] and r["path"].endswith("-newest.bin"))
for r in rows:
    p = r["path"]
    name = names.get(p) or ("newest 64 KiB" if p.endswith("-newest.bin") else "trained 64 KiB")
    print(f"| {name} | {r['contentPerBlob']:,.0f} | {100 * (r['contentPerBlob'] / base['contentPerBlob'] - 1):+.2f}% "
          f"| {r['aloneBytes']:,} | {100 * (r['aloneBytes'] / newest['aloneBytes'] - 1):+.2f}% |")
PY
}
table scroll 20239198 "${scroll[@]}"
table mainnet 19000000 "${eth[@]}"
