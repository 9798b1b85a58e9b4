#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Content per EIP-4844 blob with units of K = 1, 2, 3 and 6 blobs (compress
# --blobs-per-unit K), on the mainnet fixtures and on the real Scroll blocks,
# with samples/dict.bin (and for Scroll also samples/dict-l2-scroll.bin). A
# unit's blob holds at most 780,000 bytes of content, so content per EIP-4844
# blob stops growing once that cap, not the K x 131072 bytes, ends a unit.
#   bench/units_real.sh [BLOBTOOL]     (default build/tools/blobtool/blobtool)
set -euo pipefail
cd "$(dirname "$0")/.."
tool="$(realpath "${1:-build/tools/blobtool/blobtool}")"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
run() {  # run LABEL DICT BLOCKS...
  local label="$1" dict="$2"; shift 2
  # The same blocks for every K: those that fit one EIP-4844 blob.
  "$tool" compress -q -f --json --dict "$dict" --drop-blob-txs --skip-oversized --blobs-per-unit 1 \
    -o "$work/out" "$@" >"$work/fit.json"
  mapfile -t fit < <(python3 -c "
import json, sys
skipped = set(json.load(open(sys.argv[1]))['skipped'])
print('\n'.join(f for f in sys.argv[2:] if f not in skipped))" "$work/fit.json" "$@")
  set -- "${fit[@]}"
  echo
  echo "$label ($(basename "$dict")): content per EIP-4844 blob"
  echo "| K | units | EIP-4844 blobs | content | content / packed | content per blob (whole units) | vs K = 1 | units ended by the content cap |"
  echo "|---|---|---|---|---|---|---|---|"
  for k in 1 2 3 6; do
    "$tool" compress -q -f --json --dict "$dict" --drop-blob-txs --skip-oversized --blobs-per-unit "$k" \
      -o "$work/out" "$@" >"$work/$k.json"
    python3 - "$work/$k.json" "$k" "$work/1.json" <<'PY'
import json, sys
d, k, one = json.load(open(sys.argv[1])), int(sys.argv[2]), json.load(open(sys.argv[3]))
def per_blob(doc, k):
    # Whole units only: the last unit of a run is part-filled by the end of the input.
    full = doc['blobs'][:-1] or doc['blobs']
    return sum(b['contentSize'] for b in full) / (k * len(full))
units = d['blobs']
content = sum(b['contentSize'] for b in units)
packed = sum(b['packedSize'] for b in units)
# A unit ended by the cap: the first block of the next one would have taken
# its content (header included) past 780,000 bytes.
capped = sum(1 for b, n in zip(units, units[1:])
             if b['contentSize'] + 36 + 3 * (b['batches'] + 1) + n['perBlock'][0]['contentBytes'] > 780000)
print(f"| {k} | {len(units)} | {k * len(units)} | {content:,} | {content / packed:.2f} | {per_blob(d, k):,.0f} | "
      f"{100 * (per_blob(d, k) / per_blob(one, 1) - 1):+.1f}% | {capped} of {max(len(units) - 1, 0)} |")
PY
  done
  # Where the cap ends the gain: a unit holds at most 780,000 bytes of
  # content, so per EIP-4844 blob at most 780,000 / K, against what one blob
  # holds at the ratio measured here.
  python3 - "$work/1.json" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
ratio = sum(b['contentSize'] for b in d['blobs']) / sum(b['packedSize'] for b in d['blobs'])
print(f"at {ratio:.2f} content per packed byte one blob holds about {ratio * 131072:,.0f} bytes; the cap allows "
      + ", ".join(f"K = {k}: {780000 // k:,}" for k in (1, 2, 3, 6)) + " per blob")
PY
}
mapfile -t mainnet < <(ls tests/fixtures/mainnet/*.rlp tests/fixtures/real/ethereum-zeth-noblob/*.rlp | sort -V)
mapfile -t scroll < <(ls tests/fixtures/real/scroll-zkvm-prover/*.rlp | sort -V)
run "mainnet: the mainnet fixtures and the real Ethereum blocks" samples/dict.bin "${mainnet[@]}"
run "Scroll: the real Scroll blocks" samples/dict.bin "${scroll[@]}"
run "Scroll: the real Scroll blocks" samples/dict-l2-scroll.bin "${scroll[@]}"
