#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# blobtool as an operator and a script use it: the main flows on the sample
# data, streams, safe output, the manifest, interrupted and failing writes,
# padded blobs, JSON output, and the exit codes scripts rely on (0 ok, 1 data
# error, 2 usage error, 130 interrupted).
set -uo pipefail
tool="$1"; root="$2"
# shellcheck source=tests/blobtool/lib.sh
. "$(dirname "$0")/lib.sh"
dict="$root/samples/dict.bin"
m="$root/tests/fixtures/mainnet"
small=("$m/14764013.rlp" "$m/15537393.rlp" "$m/15537394.rlp" "$m/19426587.rlp" "$m/17034869.rlp")
cat "${small[@]}" >"$work/chain.rlp"

# ---- main flows
expect 0 "roundtrip" "$tool" roundtrip --dict "$dict" --limit 131072 --drop-blob-txs "${small[@]}"
has "roundtrip ok: 5 blocks" "$work/out" "roundtrip summary"
expect 0 "compress" "$tool" compress --dict "$dict" --limit 16384 --drop-blob-txs --batch-every 2 -o "$work/blobs" "${small[@]}"
has "% full" "$work/out" "compress shows blob fullness"
expect 0 "inspect with dictionary" "$tool" inspect "$work/blobs/blob-000.bin" --dict "$dict"
has "matches" "$work/out" "inspect names the dictionary"
expect 0 "decompress --split" "$tool" decompress --dict "$dict" "$work"/blobs/blob-*.bin -o "$work/split" --split
[ "$(ls "$work/split" | wc -l)" -eq 5 ] || bad "five block files"
expect 1 "--split refuses a folder with block files" "$tool" decompress --dict "$dict" "$work/blobs/blob-000.bin" -o "$work/split" --split
expect 0 "... and replaces them all with -f" "$tool" decompress -f --dict "$dict" "$work/blobs/blob-000.bin" -o "$work/split" --split
[ "$(ls "$work/split" | wc -l)" -lt 5 ] || bad "no block file of the earlier run stays"
expect 1 "a block with a blob transaction" "$tool" compress --dict "$dict" --limit 131072 -o "$work/x" "$root/samples/blocks/22431084.rlp"
[ "$(wc -l <"$work/err")" -eq 1 ] || bad "one short line for a blob transaction"
has "block 22431084 holds a blob (type 3) transaction (#0).*--drop-blob-txs" "$work/err" "names the block and the way out"
expect 1 "... with the full record under -v" "$tool" compress -v --dict "$dict" --limit 131072 -f -o "$work/x" "$root/samples/blocks/22431084.rlp"
has "tx.details=" "$work/err" "-v shows the full record"
expect 1 "an oversized block stops the run" "$tool" compress --dict "$dict" --limit 4096 --drop-blob-txs -o "$work/y" "$root/samples/blocks/17034870.rlp"
expect 0 "... unless it is skipped" "$tool" compress --dict "$dict" --limit 4096 --drop-blob-txs --skip-oversized -f -o "$work/y" "$root/samples/blocks/17034870.rlp"
expect 1 "an oversized block at the end keeps the blobs before it" "$tool" compress --dict "$dict" --limit 16384 --drop-blob-txs -o "$work/end" "$m/14764013.rlp" "$m/17034870.rlp"
[ -f "$work/end/blob-000.bin" ] && grep -q '"blob-000.bin"' "$work/end/manifest.json" || bad "the blob before the oversized block is written and listed"
expect 1 "a missing blob" "$tool" inspect /no/such/blob
expect 1 "a missing dictionary" "$tool" decompress --dict /no/such/dict "$work/blobs/blob-000.bin" -o "$work/z"
[ "$(wc -l <"$work/err")" -eq 1 ] || { bad "a file error is printed once"; cat "$work/err"; }
expect 1 "a dictionary the blob does not need" "$tool" decompress --dict "$m/LICENSE.md" "$work/blobs/blob-000.bin" -o "$work/z"
sum="$("$tool" inspect "$work/blobs/blob-000.bin" | sed -n 's/^dictionary checksum: //p')"
has "has the checksum $sum this v1 blob was made with" "$work/err" "names the checksum the blob needs"
[ ! -e "$work/z" ] || bad "no output after a failed decompress"
expect 2 "no arguments" "$tool" compress
expect 2 "unknown option" "$tool" roundtrip --frobnicate
expect 2 "unknown command" "$tool" frobnicate
expect 0 "help with an example" "$tool" compress --help
has "example" "$work/out" "help has an example"
expect 0 "--version" "$tool" --version
has "^blobtool [0-9][0-9.]*$" "$work/out" "--version prints the version"
expect 0 "-V" "$tool" -V

# ---- usage habits and messages: each case is exit code, a text stderr (or stdout) must hold, the command
while IFS='|' read -r code text args; do
  # shellcheck disable=SC2086
  expect "$code" "blobtool $args" "$tool" $args
  grep -q -- "$text" "$work/err" "$work/out" || bad "blobtool $args: no '$text' in its output"
done <<EOF2
2|--dict needs a value|compress --dict --limit 131072 -o $work/u $m/14764013.rlp
2|-o needs a value|compress --dict $dict --limit 131072 $m/14764013.rlp -fo
2|--limit needs a whole number of at least|compress --dict $dict --limit 50 -o $work/u $m/14764013.rlp
2|takes no arguments|--version extra
0|usage: blobtool senders|help senders
2|unknown command|help frobnicate
0|blob 000:    1 block,  |compress --dict $dict --limit 131072 -fo $work/u $m/14764013.rlp
0|1 block from 1 blob|decompress --dict $dict $work/u -fo $work/u.rlp
0|below 1024 bytes|dict --train --size 10 -o $work/tiny.bin $m/14764013.rlp
EOF2
cmp -s <("$tool" help senders) <("$tool" senders --help) || bad "help CMD prints CMD --help"

# ---- streams: stdin in, stdout out, --opt=value, --
expect 0 "compress from stdin" bash -c "cat '$work/chain.rlp' | '$tool' compress --dict='$dict' --limit=16384 -q -o '$work/sin' -"
[ ! -s "$work/out" ] || bad "-q prints nothing"
expect 0 "compress the same blocks from files" "$tool" compress --dict "$dict" --limit 16384 -o "$work/sfile" -- "${small[@]}"
for f in "$work"/sfile/blob-*.bin; do cmp -s "$f" "$work/sin/$(basename "$f")" || bad "stdin gives the blobs files give: $f"; done
expect 0 "decompress to stdout" bash -c "'$tool' decompress --dict '$dict' '$work/sin' -o - >'$work/from-stdin.rlp'"
expect 0 "decompress a blob from stdin" bash -c "'$tool' decompress --dict '$dict' - -o - <'$work/sin/blob-000.bin' >'$work/one.rlp'"
"$tool" decompress -q --dict "$dict" "$work"/sfile/blob-*.bin -o "$work/from-files.rlp"
cmp -s "$work/from-stdin.rlp" "$work/from-files.rlp" || bad "stdin and stdout round trip gives the blocks of the file round trip"
# Decompressed blocks, in the expander's list form and back to back, are what every command reads.
expect 0 "senders of rebuilt blocks" "$tool" senders "$work/from-files.rlp"
cut -d' ' -f2- "$work/out" >"$work/rebuilt.txt"
"$tool" senders "${small[@]}" | awk '{ print $2, $3, $4, "(carried in R: a rebuilt block)" }' >"$work/original.txt"
cmp -s "$work/rebuilt.txt" "$work/original.txt" || { bad "a rebuilt block's senders are read from R, marked, never recovered"; diff "$work/rebuilt.txt" "$work/original.txt" | head; }
expect 0 "decompress --format concat" "$tool" decompress --format concat --dict "$dict" "$work/sin" -o "$work/concat.rlp"
"$tool" senders "$work/concat.rlp" | cut -d' ' -f2- | cmp -s - "$work/rebuilt.txt" || bad "the concat form gives the blocks of the list form"
# The original blocks in the expander's list form (an RLP list of byte strings, each a block).
python3 - "$work/list.rlp" "${small[@]}" <<'PY'
import sys
def head(n, short, long):
    if n < 56: return bytes([short + n])
    b = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([long + len(b)]) + b
items = b"".join(head(len(d), 0x80, 0xB7) + d for d in (open(p, "rb").read() for p in sys.argv[2:]))
open(sys.argv[1], "wb").write(head(len(items), 0xC0, 0xF7) + items)
PY
expect 0 "compress reads the list form, from stdin too" bash -c "'$tool' compress -q --dict '$dict' --limit 16384 -o '$work/relist' - <'$work/list.rlp'"
for f in "$work"/relist/blob-*.bin; do cmp -s "$f" "$work/sfile/$(basename "$f")" || bad "the list form gives the blobs of the files: $f"; done
expect 2 "-o - refused where the output is a folder" "$tool" compress --dict "$dict" --limit 16384 -o - "${small[@]}"
has "folder" "$work/err" "says why"
expect 2 "--split refuses -o -" "$tool" decompress --dict "$dict" "$work/sin" -o - --split
expect 0 "lzss through stdin and stdout" bash -c "'$tool' lzss compress --dict '$dict' - -o - <'$m/14764013.rlp' | '$tool' lzss decompress --dict '$dict' - - | cmp - '$m/14764013.rlp'"

# ---- safe output: no overwrite without --force; --force clears the earlier run
expect 0 "many small blobs" "$tool" compress --dict "$dict" --limit 4096 --skip-oversized -o "$work/again" "${small[@]}"
before=$(ls "$work"/again/blob-*.bin | wc -l)
expect 1 "a folder with blobs is refused" "$tool" compress --dict "$dict" --limit 131072 -o "$work/again" "${small[@]}"
has "use -f/--force" "$work/err" "suggests --force"
[ "$(ls "$work"/again/blob-*.bin | wc -l)" -eq "$before" ] || bad "the refused run touched nothing"
expect 0 "--force replaces the earlier run" "$tool" compress --dict "$dict" --limit 131072 -f -o "$work/again" "${small[@]}"
[ "$(ls "$work"/again/blob-*.bin | wc -l)" -eq 1 ] || bad "only the new blobs remain"
"$tool" decompress -q --dict "$dict" "$work/again" -o "$work/again.rlp"
expect 1 "an existing output file is refused" "$tool" decompress --dict "$dict" "$work/again" -o "$work/again.rlp"
expect 0 "... and replaced with -f" "$tool" decompress --dict "$dict" "$work/again" -o "$work/again.rlp" -f
echo keep >"$work/keep.bin"
expect 1 "pack does not overwrite" "$tool" pack "$dict" "$work/keep.bin" --bits 254
[ "$(cat "$work/keep.bin")" = keep ] || bad "the existing file is untouched"

# ---- the manifest lists each blob with its SHA-256; decompress DIR checks it
python3 - "$work/sin" <<'PY' || bad "manifest content"
import hashlib, json, os, sys
d = sys.argv[1]
m = json.load(open(os.path.join(d, "manifest.json")))
assert m["complete"] is True and m["formatVersion"] == 1
files = sorted(f for f in os.listdir(d) if f.startswith("blob-"))
assert [b["file"] for b in m["blobs"]] == files, (files, m["blobs"])
for b in m["blobs"]:
    data = open(os.path.join(d, b["file"]), "rb").read()
    assert b["size"] == len(data) and b["sha256"] == hashlib.sha256(data).hexdigest()
    assert 0 < b["fullness"] <= 1 and len(b["dictChecksum"]) == 64
    for k in b["blocks"]:
        assert set(k) == {"number", "hash", "transactions", "rlpSize", "batch", "packedBytes", "contentBytes"}, k
assert sum(len(b["blocks"]) for b in m["blobs"]) == 5
PY
cp -r "$work/sin" "$work/flip"
python3 -c "import sys; p=sys.argv[1]; b=bytearray(open(p,'rb').read()); b[5000]^=1; open(p,'wb').write(b)" "$work/flip/blob-000.bin"
expect 1 "a flipped bit is caught by the manifest" "$tool" decompress --dict "$dict" "$work/flip" -o "$work/flip.rlp"
has "SHA-256 .* differs" "$work/err" "names the damaged blob"
expect 1 "inspect DIR checks the SHA-256 as decompress does" "$tool" inspect "$work/flip"
has "SHA-256 .* differs" "$work/err" "inspect names the damaged blob"
expect 0 "inspect DIR shows every blob the manifest lists" "$tool" inspect --dict "$dict" "$work/sin"
has "== $work/sin/blob-001.bin" "$work/out" "each blob under its name"
cp -r "$work/sin" "$work/evil"
sed -i.bak 's#"blob-000.bin"#"../chain.rlp"#' "$work/evil/manifest.json"
expect 1 "a manifest cannot point outside its folder" "$tool" decompress --dict "$dict" "$work/evil" -o "$work/evil.rlp"
has "not a plain name" "$work/err" "says why"
# A manifest that lies about its folder: each case is a change to a copy of a run, and the text that names it.
while IFS='|' read -r change text; do
  rm -rf "$work/lie"; cp -r "$work/sin" "$work/lie"
  python3 - "$work/lie" "$change" <<'PY'
import json, os, sys
d, change = sys.argv[1], sys.argv[2]
p = os.path.join(d, "manifest.json")
m = json.load(open(p))
b = m["blobs"]
if change == "duplicate": b.insert(1, b[0])
if change == "reorder": b[0], b[1] = b[1], b[0]
if change == "none": b.clear()
if change == "symlink":
    os.rename(os.path.join(d, "blob-000.bin"), os.path.join(d, "..", "outside.bin"))
    os.symlink(os.path.join("..", "outside.bin"), os.path.join(d, "blob-000.bin"))
json.dump(m, open(p, "w"))
PY
  expect 1 "decompress refuses a manifest with a $change" "$tool" decompress --dict "$dict" "$work/lie" -o "$work/lie.rlp"
  has "$text" "$work/err" "says which for the $change"
  [ ! -e "$work/lie.rlp" ] || bad "no output from a lying manifest"
done <<EOF2
duplicate|blob-000.bin is listed twice
reorder|blob-001.bin is listed where blob-000.bin belongs: the entries are out of their index order
none|blob-000.bin is in the folder but not in manifest.json
symlink|blob-000.bin is a symbolic link
EOF2

# ---- a run that did not finish: the warning names the command reading it
cp -r "$work/blobs" "$work/unfinished"
python3 - "$work/unfinished/manifest.json" <<'PY'
import json, sys
m = json.load(open(sys.argv[1])); m["complete"] = False; json.dump(m, open(sys.argv[1], "w"))
PY
for cmd in decompress inspect cost; do
  case $cmd in
    decompress) expect 0 "$cmd reads an unfinished run" "$tool" decompress --dict "$dict" "$work/unfinished" -o "$work/unfinished.rlp" ;;
    inspect) expect 0 "$cmd reads an unfinished run" "$tool" inspect "$work/unfinished" ;;
    cost) expect 0 "$cmd reads an unfinished run" "$tool" cost --base-fee 1 --blob-base-fee 1 "$work/unfinished" ;;
  esac
  has "blobtool $cmd: warning: the run that wrote $work/unfinished did not finish" "$work/err" "$cmd names itself in the warning"
done

# ---- an interrupted run leaves whole blobs and a manifest listing exactly them
consistent() {  # consistent DIR COMPLETE: the folder holds exactly the blobs its manifest lists
  python3 - "$1" "$2" <<'PY'
import hashlib, json, os, sys
d = sys.argv[1]
m = json.load(open(os.path.join(d, "manifest.json")))
assert m["complete"] is (sys.argv[2] == "true")
names = sorted(os.listdir(d))
assert all(not n.startswith(".") for n in names), names  # no temporary file left
blobs = [n for n in names if n.startswith("blob-")]
assert blobs and [b["file"] for b in m["blobs"]] == blobs, (blobs, m["blobs"])
for b in m["blobs"]:
    assert hashlib.sha256(open(os.path.join(d, b["file"]), "rb").read()).hexdigest() == b["sha256"]
PY
}
mkfifo "$work/fifo"
"$tool" compress -q --dict "$dict" --limit 16384 --skip-oversized -o "$work/int" - <"$work/fifo" &
pid=$!
exec 3>"$work/fifo"
cat "${small[@]}" >&3
for _ in $(seq 600); do grep -q '"blob-000.bin"' "$work/int/manifest.json" 2>/dev/null && break; sleep 0.1; done
kill -INT "$pid"
wait "$pid"; rc=$?
exec 3>&-
[ "$rc" = 130 ] || bad "an interrupted run exits 130, not $rc"
consistent "$work/int" false || bad "interrupted run: manifest and blobs agree"
expect 0 "the blobs of an interrupted run read back" "$tool" decompress --dict "$dict" "$work/int" -o "$work/int.rlp"

# ---- writes that fail: exit 1, no partial blob
expect 1 "stdout on /dev/full" bash -c "'$tool' decompress --dict '$dict' '$work/sin' -o - >/dev/full"
expect 1 "a device that is full" "$tool" decompress --dict "$dict" "$work/sin" -o /dev/full
expect 1 "a JSON summary to /dev/full" bash -c "'$tool' inspect --json '$work/sin/blob-000.bin' >/dev/full"
expect 1 "a blob beyond the file size limit" bash -c "ulimit -f 8; '$tool' compress --dict '$dict' --limit 16384 -o '$work/full' '${small[0]}' '${small[2]}'"
[ ! -e "$work/full" ] || { bad "a run that wrote no blob leaves no folder or manifest"; ls -la "$work/full"; }
expect 1 "a manifest beyond the file size limit" bash -c "ulimit -f 4; '$tool' compress -q --dict '$dict' --limit 2048 --skip-oversized -o '$work/full' '$root'/tests/fixtures/real/scroll-zkvm-prover/*.rlp"
has "manifest.json: File too large" "$work/err" "names the manifest"
consistent "$work/full" false || bad "a failed manifest write leaves exactly the listed blobs"
expect 1 "a typo in a block path" "$tool" compress --dict "$dict" --limit 131072 -o "$work/typo" "$m/no-such.rlp"
[ ! -e "$work/typo" ] || bad "a failed run that wrote no blob leaves nothing behind"
mkdir "$work/typo"
expect 1 "... also in a folder that exists" "$tool" compress --dict "$dict" --limit 131072 -o "$work/typo" "$m/no-such.rlp"
expect 0 "... so the corrected rerun needs no -f" "$tool" compress --dict "$dict" --limit 131072 -o "$work/typo" "$m/14764013.rlp"

# ---- no exception leaves main: out of memory is exit 1 with one message
# (the sanitizers reserve more address space than any such limit allows)
if ! { ldd "$tool" 2>/dev/null | grep -q 'lib[at]san'; }; then
  expect 1 "out of memory" bash -c "ulimit -v 60000; '$tool' dict --train -o '$work/oom.bin' '$m'/*.rlp"
  [ "$(cat "$work/err")" = "blobtool dict: out of memory" ] || { bad "one message for out of memory"; cat "$work/err"; }
fi

# ---- --pad: every blob exactly 131072 bytes, read back the same
expect 0 "padded blobs" "$tool" compress --dict "$dict" --limit 16384 --pad -o "$work/pad" "${small[@]}"
for f in "$work"/pad/blob-*.bin; do [ "$(wc -c <"$f")" -eq 131072 ] || bad "$f is not 131072 bytes"; done
"$tool" decompress -q --dict "$dict" "$work/pad" -o "$work/pad.rlp"
cmp -s "$work/pad.rlp" "$work/from-files.rlp" || bad "padded blobs decompress to the same blocks"
expect 2 "--pad with a limit above one blob" "$tool" compress --dict "$dict" --limit 200000 --pad -o "$work/pad2" "${small[@]}"
expect 0 "a limit above one blob warns once" "$tool" compress --dict "$dict" --limit 200000 -o "$work/big" "${small[@]}"
[ "$(grep -c "above 131072" "$work/err")" -eq 1 ] || bad "one warning for --limit above 131072"
expect 0 "... and -q silences it" "$tool" compress -q --dict "$dict" --limit 200000 -f -o "$work/big" "${small[@]}"
[ ! -s "$work/err" ] || { bad "-q silences warnings"; cat "$work/err"; }

# ---- --json: one document with the expected keys
json() {  # json DESCRIPTION KEYS CMD...
  local what="$1" keys="$2"; shift 2
  "$@" >"$work/json" 2>"$work/err" || { bad "$what: exit $?"; cat "$work/err"; return; }
  python3 -c "
import json, sys
d = json.load(open(sys.argv[1]))
missing = [k for k in sys.argv[2].split() if k not in d]
assert not missing, missing
" "$work/json" "$keys" && echo "ok: $what" || bad "$what: JSON keys"
}
json "compress --json" "blocks blobs ratio seconds manifest complete" "$tool" compress --json --dict "$dict" --limit 16384 -o "$work/j" "${small[@]}"
python3 -c "
import json, sys
d = json.load(open(sys.argv[1]))
assert d['blocks']['in'] == 5 and d['blocks']['out'] == 5 and d['blocks']['skipped'] == 0
assert all(set(['size', 'fullness']) <= set(b) for b in d['blobs'])
" "$work/json" || bad "compress --json content"
json "decompress --json" "blocks blobs output" "$tool" decompress --json --dict "$dict" "$work/j" -o "$work/j.rlp"
json "roundtrip --json" "blocks blobs ratio seconds roundtrip" "$tool" roundtrip --json --dict "$dict" --limit 16384 "${small[@]}"
json "inspect --json" "version dictChecksum batches blocks" "$tool" inspect --json "$work/j/blob-000.bin" --dict "$dict"
python3 -c "
import json, sys
b = json.load(open(sys.argv[1]))['blocks'][0]
want = [l.split()[3] for l in open(sys.argv[2]) if l.startswith('14764013.rlp')]
assert b['transactions'] == len(b['txs']) and [t['sender'] for t in b['txs']] == want
assert all(set(t) == {'type', 'sender', 'to', 'nonce', 'value', 'gasLimit', 'dataLength'} for t in b['txs'])
" "$work/json" "$m/senders.txt" || bad "inspect --json transactions and senders"
json "estimate --json" "blocks" "$tool" estimate --json --dict "$dict" "${small[0]}"
python3 -c "
import json, sys
b = json.load(open(sys.argv[1]))['blocks'][0]
assert b['worstPackedSize'] > 0 and b['rawPackedSize'] > 0 and len(b['transactions']) == 19
" "$work/json" || bad "estimate --json content"
# A blob of the block alone is what the estimate says: its packed size plus 32 or 64 bytes, at most the bound.
for f in "${small[@]}"; do
  "$tool" estimate --json "$f" >"$work/est.json" && "$tool" compress -q --json --limit 131072 -fo "$work/alone" "$f" >"$work/alone.json" || { bad "estimate and compress of $f"; continue; }
  python3 -c "
import json, sys
e = json.load(open(sys.argv[1]))['blocks'][0]
blob = json.load(open(sys.argv[2]))['blobs'][0]['packedSize']
assert blob - e['worstPackedSize'] in (32, 64) and blob <= e['aloneBlobSizeAtMost'], (e, blob)
" "$work/est.json" "$work/alone.json" || bad "the estimate's bound on a blob of $f alone"
done
expect 1 "estimate names a blob transaction's error" "$tool" estimate --dict "$dict" "$root/samples/blocks/22431084.rlp"
has "failed to encode transaction" "$work/out" "the transaction's error"

# ---- dictionary training and evaluation
m="$root/tests/fixtures/mainnet"
expect 0 "dict --train" "$tool" dict --train -o "$work/trained.bin" --size 4096 "$m/14764013.rlp" "$m/15537394.rlp" "$m/17034870.rlp"
[ "$(wc -c <"$work/trained.bin")" -le 4096 ] || { echo "FAIL: trained dictionary within --size"; fail=1; }
expect 0 "dict --evaluate" "$tool" dict --evaluate "$dict:$work/trained.bin" --limit 65536 "$m/22431084.rlp"
grep -q "(none)" "$work/out" && grep -q "trained.bin" "$work/out" || { echo "FAIL: evaluation lists each dictionary and none"; fail=1; }
expect 0 "dict --evaluate --json" "$tool" dict --evaluate "$work/trained.bin" --json "$m/22431084.rlp"
grep -q '"dictionaries":\[{"path":null' "$work/out" || { echo "FAIL: JSON evaluation"; fail=1; }
expect 2 "dict --train beyond the reach" "$tool" dict --train -o "$work/big.bin" --size 1317153 "$m/14764013.rlp"
expect 1 "dict --evaluate with a missing dictionary" "$tool" dict --evaluate /no/such/dict "$m/22431084.rlp"
exit $fail
