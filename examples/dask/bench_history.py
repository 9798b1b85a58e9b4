# SPDX-License-Identifier: Apache-2.0
"""Blobs per second of the Dask example on 1, 2 and 4 local workers, each
beside the serial run (one process, one Expander) measured in the same run.

    PYTHONPATH=python BLOBCODEC_LIB_DIR=build/src/libsqueezer:build/src/libexpander \\
      /usr/bin/python3 examples/dask/bench_history.py [--copies N] [--limit BYTES]

The blobs are filled from the mainnet fixtures and the real Scroll blocks
(tests/fixtures), then repeated --copies times under other names. Each figure
is the best of three passes; the cluster is started before its passes.
"""

from __future__ import annotations

import argparse
import os
import pathlib
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(HERE))
os.environ["PYTHONPATH"] = os.pathsep.join([str(HERE), str(ROOT / "python"), os.environ.get("PYTHONPATH", "")])

import history  # noqa: E402
from blobcodec import BlobcodecError, Squeezer, fill_blobs, iter_blocks  # noqa: E402

DICT = str(ROOT / "samples" / "dict.bin")


def make_blobs(folder: pathlib.Path, limit: int, copies: int) -> int:
    files = sorted((ROOT / "tests" / "fixtures" / "mainnet").glob("*.rlp"))
    files += sorted((ROOT / "tests" / "fixtures" / "real" / "scroll-zkvm-prover").glob("*.rlp"))
    blocks = []
    for f in files:
        block = next(iter_blocks(str(f)))
        with Squeezer(DICT, limit=limit) as probe:
            try:
                if probe.can_write(block):
                    blocks.append(block)
            except BlobcodecError:
                pass  # blob transactions
    with Squeezer(DICT, limit=limit) as s:
        blobs = list(fill_blobs(s, blocks))
    n = 0
    for c in range(copies):
        for b in blobs:
            (folder / f"blob-{n:04}.bin").write_bytes(b)
            n += 1
    return n


def best(fn, passes: int = 3) -> float:  # noqa: ANN001
    times = []
    for _ in range(passes):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return min(times)


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--copies", type=int, default=8)
    ap.add_argument("--limit", type=int, default=131072)
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        src = pathlib.Path(tmp) / "blobs"
        src.mkdir()
        n = make_blobs(src, a.limit, a.copies)
        jobs = history.blob_jobs([str(src)])
        serial = best(lambda: history.run_serial(jobs, os.path.join(tmp, "serial"), [DICT]))
        print(f"{n} blobs of at most {a.limit} bytes; {os.cpu_count()} CPUs")
        print(f"serial (1 process): {n / serial:8.1f} blobs/s")
        for workers in (1, 2, 4):
            cluster, client = history.local_cluster(workers)
            try:
                history.run_dask(client, jobs[:workers], os.path.join(tmp, "warm"), [DICT])  # workers ready
                t = best(lambda: history.run_dask(client, jobs, os.path.join(tmp, f"dask{workers}"), [DICT]))
            finally:
                client.close()
                cluster.close()
            print(f"dask, {workers} worker{'s' if workers > 1 else ' '}:   {n / t:8.1f} blobs/s = {serial / t:.2f} x serial")
    return 0


if __name__ == "__main__":
    sys.exit(main())
