#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# blobtool for a rollup operator: what blobs cost (blobtool cost) checked
# against the fee formulas worked out independently here.
set -uo pipefail
tool="$1"; root="$2"
# shellcheck source=tests/blobtool/lib.sh
. "$(dirname "$0")/lib.sh"
dict="$root/samples/dict.bin"
m="$root/tests/fixtures/mainnet"
small=("$m/14764013.rlp" "$m/15537393.rlp" "$m/15537394.rlp" "$m/19426587.rlp" "$m/17034869.rlp")

# ---- per-block bytes: what each block's Write added, summing to the blob
expect 0 "compress --json" "$tool" compress --json --dict "$dict" --limit 16384 --drop-blob-txs --batch-every 2 -o "$work/run" "${small[@]}"
cp "$work/out" "$work/compress.json"
for i in 000 001 002; do
  [ -f "$work/run/blob-$i.bin" ] || continue
  "$tool" inspect --json --dict "$dict" "$work/run/blob-$i.bin" >"$work/inspect-$i.json" || bad "inspect blob-$i"
done
python3 - "$work/compress.json" "$work/run/manifest.json" "$work" <<'PY' || bad "per-block bytes"
import json, os, sys
run, manifest, work = json.load(open(sys.argv[1])), json.load(open(sys.argv[2])), sys.argv[3]
assert len(run['blobs']) > 1
for b, m in zip(run['blobs'], manifest['blobs']):
    per = b['perBlock']
    assert sum(k['packedBytes'] for k in per) == b['packedSize']
    assert sum(k['contentBytes'] for k in per) == b['contentSize']
    assert b['packedSize'] == os.path.getsize(os.path.join(work, 'run', m['file']))
    assert [(k['packedBytes'], k['contentBytes']) for k in m['blocks']] == [(k['packedBytes'], k['contentBytes']) for k in per]
    # A blob alone tells the content growth: each block's payload size.
    doc = json.load(open(os.path.join(work, 'inspect-' + m['file'][5:8] + '.json')))
    assert [k['payloadSize'] for k in doc['blocks']] == [k['contentBytes'] for k in per]
PY
expect 0 "compress -v prints them" "$tool" compress -v --dict "$dict" --limit 16384 --drop-blob-txs -o "$work/verbose" "${small[@]}"
grep -q "+[0-9]* packed, +[0-9]* content" "$work/err" || { bad "-v shows each block's bytes"; cat "$work/err"; }

# ---- cost: blob route, reserve and calldata route against the formulas
expect 0 "compress --pad" "$tool" compress -q --dict "$dict" --limit 16384 --drop-blob-txs --batch-every 2 --pad -o "$work/padded" "${small[@]}"
# (base fee in gwei, blob base fee in wei): a market above the reserve, one far
# below it, and a blob base fee whose blob cost leaves 64 bits.
for fees in "12.5 1000000000" "0.25 1" "3 100000000000000000000"; do
  set -- $fees
  expect 0 "cost --json at $1 gwei / $2 wei" "$tool" cost --json --base-fee "$1" --blob-base-fee "$2" "$work/run"
  cp "$work/out" "$work/cost.json"
  expect 0 "... the same for padded blobs" "$tool" cost --json --base-fee "$1" --blob-base-fee "$2" "$work/padded"
  python3 - "$work/cost.json" "$work/out" "$work/run" "$1" "$2" <<'PY' || bad "cost at $1 gwei / $2 wei"
import json, sys
from decimal import Decimal
d, padded, run = json.load(open(sys.argv[1])), json.load(open(sys.argv[2])), sys.argv[3]
base = int(Decimal(sys.argv[4]) * 10**9)
blob = int(sys.argv[5])
cap = (2**24 - 21000) // 10
assert d['baseFeeWei'] == str(base) and d['blobBaseFeeWei'] == str(blob)
assert d['reserve']['perBlobWei'] == str(2**13 * base)
assert d['reserve']['binding'] == (2**17 * blob < 2**13 * base)
totals = [0, 0]
for b, p in zip(d['blobs'], padded['blobs']):
    data = open(b['file'], 'rb').read()
    while data.endswith(bytes(32)):
        data = data[:-32]
    tokens = sum(1 if x == 0 else 4 for x in data)
    txs, left = 0, 0
    for x in data:
        t = 1 if x == 0 else 4
        if txs == 0 or left + t > cap:
            txs, left = txs + 1, 0
        left += t
    assert b['bytes'] == len(data) and b['calldata']['tokens'] == tokens, b
    assert b['calldata']['transactions'] == txs and b['calldata']['gas'] == 21000 * txs + 10 * tokens
    want_blob = 131072 * blob + 21000 * base
    assert b['blobRouteWei'] == str(want_blob), (b['blobRouteWei'], want_blob)
    assert b['atReserveWei'] == str(2**13 * base + 21000 * base)
    assert b['calldataRouteWei'] == str((21000 * txs + 10 * tokens) * base)
    assert p['bytes'] == b['bytes'] and p['calldataRouteWei'] == b['calldataRouteWei']
    # The blocks' parts add up to the blob's cost, in proportion to their packed bytes.
    ks = b['blocks']
    assert ks and sum(k['packedBytes'] for k in ks) == len(data)
    assert sum(int(k['blobRouteWei']) for k in ks) == want_blob
    assert sum(int(k['calldataRouteWei']) for k in ks) == int(b['calldataRouteWei'])
    at = 0
    for k in ks:
        part = want_blob * (at + k['packedBytes']) // len(data) - want_blob * at // len(data)
        assert int(k['blobRouteWei']) == part and int(k['blobRoutePerTxWei']) == part // k['transactions']
        at += k['packedBytes']
    totals[0] += want_blob
    totals[1] += (21000 * txs + 10 * tokens) * base
assert d['total']['blobRouteWei'] == str(totals[0]) and d['total']['calldataRouteWei'] == str(totals[1])
PY
done
expect 0 "cost in text" "$tool" cost --base-fee 12.5 --blob-base-fee 1000000000 "$work/run"
grep -q "blob route:     393572 gwei (131072 blob gas x 1000000000 wei + 21000 gas x 12.5 gwei)" "$work/out" ||
  { bad "the blob route in gwei"; cat "$work/out"; }
grep -q "reserve (EIP-7918): 2^13 x base fee = 102400 gwei per blob, 781250000 wei per blob gas" "$work/out" ||
  bad "the reserve in text"
expect 0 "cost of a blob file" "$tool" cost --base-fee 1 --blob-base-fee 1 "$work/run/blob-000.bin"
expect 2 "cost without fees" "$tool" cost "$work/run"
expect 2 "a base fee with ten decimals" "$tool" cost --base-fee 0.0000000001 --blob-base-fee 1 "$work/run"
expect 2 "a fractional blob base fee" "$tool" cost --base-fee 1 --blob-base-fee 0.5 "$work/run"
expect 1 "a missing blob" "$tool" cost --base-fee 1 --blob-base-fee 1 /no/such/blob

# ---- units: one blob as K EIP-4844 blobs of exactly 131072 bytes
plain=("$m"/1[457]*.rlp "$m"/22*.rlp)
expect 0 "compress (one blob per file)" "$tool" compress -q --dict "$dict" --drop-blob-txs --skip-oversized --limit 131072 -o "$work/k1" "${plain[@]}"
"$tool" decompress -q --dict "$dict" "$work/k1" -o "$work/k1.rlp" || bad "decompress k1"
for k in 2 3; do
  expect 0 "compress --blobs-per-unit $k" "$tool" compress --json --dict "$dict" --drop-blob-txs --skip-oversized --blobs-per-unit $k -o "$work/u$k" "${plain[@]}"
  cp "$work/out" "$work/u$k.json"
  python3 - "$work/u$k" "$k" "$work/u$k.json" <<'PY' || bad "unit files of $k blobs"
import hashlib, json, os, sys
d, k, run = sys.argv[1], int(sys.argv[2]), json.load(open(sys.argv[3]))
r = 0x73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff00000001
m = json.load(open(os.path.join(d, 'manifest.json')))
assert m['limit'] == k * 131072 and m['padded'] is True
for b, s in zip(m['blobs'], run['blobs']):
    assert 'file' not in b and [u['file'] for u in b['unit']] == [f'blob-{s["index"]:03}-{i}.bin' for i in range(k)]
    joined = b''
    for u in b['unit']:
        data = open(os.path.join(d, u['file']), 'rb').read()
        assert len(data) == 131072 == u['size'] and hashlib.sha256(data).hexdigest() == u['sha256']
        assert all(int.from_bytes(data[i:i + 32], 'big') < r for i in range(0, len(data), 32))
        joined += data
    assert s['unitBlobs'] == k and joined[s['packedSize']:] == bytes(len(joined) - s['packedSize'])
PY
  expect 0 "decompress a folder of units" "$tool" decompress --dict "$dict" "$work/u$k" -o "$work/u$k.rlp"
  cmp -s "$work/u$k.rlp" "$work/k1.rlp" || bad "units of $k read back the blocks of one-blob files"
  expect 0 "decompress --blobs-per-unit $k" "$tool" decompress --dict "$dict" --blobs-per-unit $k "$work/u$k"/blob-000-*.bin -o "$work/u$k-0.rlp"
  expect 0 "inspect a unit" "$tool" inspect --json --dict "$dict" "$work/u$k"/blob-000-*.bin
  python3 -c "import json,sys; d=json.load(open(sys.argv[1])); assert len(d['blocks']) > 0 and d['packedSize'] > 131072" "$work/out" ||
    bad "inspect reads the unit's blob"
  expect 0 "cost of units" "$tool" cost --json --base-fee 1 --blob-base-fee 1 "$work/u$k"
  python3 -c "
import json, sys
d = json.load(open(sys.argv[1]))
assert all(b['blobs'] == int(sys.argv[2]) and b['blobGas'] == int(sys.argv[2]) * 131072 for b in d['blobs'])
assert all(b['blobRouteWei'] == str(int(sys.argv[2]) * 131072 + 21000 * 10**9) for b in d['blobs'])
" "$work/out" "$k" || bad "a unit of $k blobs pays $k blobs and one transaction"
done
expect 1 "decompress --blobs-per-unit with a part missing" "$tool" decompress --dict "$dict" --blobs-per-unit 3 "$work/u3/blob-000-0.bin" "$work/u3/blob-000-1.bin" -o "$work/x.rlp"
expect 1 "inspect of blobs out of order" "$tool" inspect --dict "$dict" "$work/u2/blob-000-1.bin" "$work/u2/blob-000-0.bin"
expect 2 "--blobs-per-unit 7" "$tool" compress --dict "$dict" --blobs-per-unit 7 -o "$work/u7" "${plain[@]}"
expect 2 "--limit above the unit" "$tool" compress --dict "$dict" --blobs-per-unit 2 --limit 300000 -o "$work/u7" "${plain[@]}"
cp -r "$work/u2" "$work/evil"
python3 - "$work/evil/manifest.json" <<'PY'
import json, sys
m = json.load(open(sys.argv[1]))
m['blobs'][0]['unit'][1]['file'] = '../k1/blob-000.bin'
json.dump(m, open(sys.argv[1], 'w'))
PY
expect 1 "a unit naming a file outside its folder" "$tool" decompress --dict "$dict" "$work/evil" -o "$work/evil.rlp"
grep -q "is not a plain name in the folder" "$work/err" || bad "names the file that leaves the folder"
python3 -c "import sys; p=sys.argv[1]; b=bytearray(open(p,'rb').read()); b[70000]^=1; open(p,'wb').write(b)" "$work/u2/blob-000-1.bin"
expect 1 "a flipped bit in a unit's blob" "$tool" decompress --dict "$dict" "$work/u2" -o "$work/flip.rlp"
grep -q "SHA-256 .* differs" "$work/err" || bad "the manifest catches it"

# ---- dictionaries on real L2 traffic, split in time: the 75 older Scroll
# blocks train, the 37 newer ones evaluate
mapfile -t scroll < <(ls "$root"/tests/fixtures/real/scroll-zkvm-prover/*.rlp | sort -V)
train=("${scroll[@]:0:75}"); held=("${scroll[@]:75}")
expect 0 "dict --train on older Scroll blocks" "$tool" dict -q --train -o "$work/l2.bin" "${train[@]}"
cmp -s "$work/l2.bin" "$root/samples/dict-l2-scroll.bin" || bad "samples/dict-l2-scroll.bin is what --train makes of them"
expect 0 "checksum of the shipped L2 dictionary" "$tool" checksum "$root/samples/dict-l2-scroll.bin"
grep -q "v1: 0f17c582ba9395b8d2c9f3725261cd97f5603b0ef1f3ec5a0c1684ee659f6734" "$work/out" ||
  bad "samples/dict-l2-scroll.bin keeps its checksum (blobs name it)"
expect 0 "newest 64 KiB of them" "$tool" dict -q -o "$work/newest.bin" "${train[@]}"
expect 0 "dict --evaluate on the newer blocks" "$tool" dict --evaluate "$dict:$work/newest.bin:$work/l2.bin" --limit 131072 --json "${held[@]}"
python3 - "$work/out" <<'PY' || bad "the trained dictionary's aims on Scroll"
import json, sys
none, default, newest, trained = json.load(open(sys.argv[1]))['dictionaries']
# Each block alone at least 1% smaller than with the newest 64 KiB, and per blob
# never less content than with samples/dict.bin.
assert trained['aloneBytes'] * 100 <= newest['aloneBytes'] * 99, (trained['aloneBytes'], newest['aloneBytes'])
assert trained['contentPerBlob'] >= default['contentPerBlob'], (trained['contentPerBlob'], default['contentPerBlob'])
PY
exit $fail
