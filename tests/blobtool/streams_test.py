#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
# Every command's output on a broken stream: on a pipe whose reader is gone it
# ends quietly, as cat does (killed by SIGPIPE, status 141, nothing on
# stderr); on a full device (/dev/full) it exits 1 with one message.
#   streams_test.py BLOBTOOL ROOT
import os
import shutil
import signal
import subprocess
import sys
import tempfile

tool, root = sys.argv[1], sys.argv[2]
work = tempfile.mkdtemp()
dict_ = f"{root}/samples/dict.bin"
m = f"{root}/tests/fixtures/mainnet"
block = f"{m}/14764013.rlp"
blocks = [f"{m}/{n}.rlp" for n in ("14764013", "15537393", "15537394", "19426587")]
setup = subprocess.run([tool, "compress", "-q", "--dict", dict_, "--limit", "16384", "-o", f"{work}/blobs", *blocks])
assert setup.returncode == 0
blob = f"{work}/blobs/blob-000.bin"

# -q keeps the compressor's warnings off stderr. Each command writes more than a pipe buffer or the stdio buffer where it can,
# so that the failure comes in the middle of its output, not only at the end.
CASES = [
    ("senders", ["senders", *blocks]),
    ("senders --payload", ["senders", "--payload", *blocks]),
    ("estimate", ["estimate", "--dict", dict_, *blocks]),
    ("estimate --json", ["estimate", "--json", "--dict", dict_, *blocks]),
    ("inspect", ["inspect", "--dict", dict_, blob]),
    ("inspect --json", ["inspect", "--json", "--dict", dict_, blob]),
    ("decompress -o -", ["decompress", "--dict", dict_, f"{work}/blobs", "-o", "-"]),
    ("decompress --json", ["decompress", "--json", "-f", "--dict", dict_, f"{work}/blobs", "-o", f"{work}/out.rlp"]),
    ("compress --json", ["compress", "-q", "--json", "-f", "--dict", dict_, "--limit", "4096", "--skip-oversized",
                         "-o", f"{work}/c", *blocks]),
    ("roundtrip", ["roundtrip", "-q", "--json", "--dict", dict_, "--limit", "16384", *blocks]),
    ("lzss compress -o -", ["lzss", "compress", "-q", "--dict", dict_, block, "-o", "-"]),
    ("pack -o -", ["pack", "--bits", "254", block, "-o", "-"]),
    ("checksum", ["checksum", dict_]),
    ("dict -o -", ["dict", "-o", "-", block]),
    ("help", ["help"]),
    ("compress --help", ["compress", "--help"]),
    ("--version", ["--version"]),
]

fail = 0


def bad(what, r):
    global fail
    fail = 1
    print(f"FAIL: {what}: exit {r.returncode}\n{r.stderr.decode(errors='replace')}")


for name, args in CASES:
    # A pipe whose read end is closed before the command starts.
    rd, wr = os.pipe()
    os.close(rd)
    r = subprocess.run([tool, *args], stdout=wr, stderr=subprocess.PIPE)
    os.close(wr)
    if r.returncode not in (-signal.SIGPIPE, 141) or r.stderr:
        bad(f"{name} | (closed pipe) ends quietly with 141", r)
    else:
        print(f"ok: {name} | (closed pipe)")
    with open("/dev/full", "wb") as full:
        r = subprocess.run([tool, *args], stdout=full, stderr=subprocess.PIPE)
    lines = r.stderr.decode(errors="replace").splitlines()
    if r.returncode != 1 or len(lines) != 1 or "No space left on device" not in lines[0]:
        bad(f"{name} >/dev/full is exit 1 with one message", r)
    else:
        print(f"ok: {name} >/dev/full: {lines[0]}")

shutil.rmtree(work)
sys.exit(fail)
