# SPDX-License-Identifier: Apache-2.0
"""A chain's history at scale: many blobs read on a Dask cluster.

Every blob decodes alone, so the blobs of a history fan out over the workers
of a cluster, each worker holding one :class:`blobcodec.Expander` with the
dictionaries loaded once. Each blob gives one JSON-lines file, OUT/NAME.jsonl:
one line per block, followed by one line per transaction of that block, taken
from the blob's inspect document (``Expander.inspect``)::

    {"blob": "blob-000.bin", "block": 0, "hash": "0x…", "timestamp": …, "transactions": 19, "payloadSize": …}
    {"blob": "blob-000.bin", "block": 0, "tx": 0, "type": 2, "sender": "0x…", "to": "0x…", "nonce": …,
     "value": "…", "gasLimit": …, "dataLength": …}

Run (Debian's python3-dask and python3-distributed are installed for
/usr/bin/python3; the blobcodec package from python/ and the libraries from a
build tree)::

    PYTHONPATH=python BLOBCODEC_LIB_DIR=build/src/libexpander \\
      /usr/bin/python3 examples/dask/history.py --dict samples/dict.bin --workers 4 -o history out/

A folder stands for the blobs its manifest.json lists (a unit of several
files is joined first), or else for its blob-*.bin files; ``--scheduler
ADDRESS`` uses a running cluster instead of a local one.
"""

from __future__ import annotations

import argparse
import json
import os
import sys
import time
from typing import Dict, Iterable, List, Sequence, Tuple

from blobcodec import Expander

# A blob to read: a name for its output and the files whose bytes, joined,
# are the blob (one file, or the K files of a unit).
Job = Tuple[str, Tuple[str, ...]]


def blob_jobs(sources: Iterable[str]) -> List[Job]:
    """The blobs named by files and folders, in order."""
    jobs: List[Job] = []
    for src in sources:
        if not os.path.isdir(src):
            jobs.append((os.path.basename(src), (src,)))
            continue
        manifest = os.path.join(src, "manifest.json")
        if not os.path.exists(manifest):
            names = sorted(n for n in os.listdir(src) if n.startswith("blob-") and n.endswith(".bin"))
            jobs += [(n, (os.path.join(src, n),)) for n in names]
            continue
        with open(manifest, encoding="utf-8") as f:
            doc = json.load(f)
        for entry in doc["blobs"]:
            files = [p["file"] for p in entry["unit"]] if "unit" in entry else [entry["file"]]
            for name in files:
                # A manifest is outside input: it names files in its own folder only.
                if os.path.basename(name) != name or name in ("", ".", ".."):
                    raise ValueError(f"{manifest}: {name!r} is not a plain file name")
            jobs.append((files[0], tuple(os.path.join(src, n) for n in files)))
    return jobs


def records(name: str, doc: Dict) -> List[Dict]:
    """The JSON-lines records of one inspect document: each block, then its transactions."""
    out: List[Dict] = []
    for i, block in enumerate(doc.get("blocks", [])):
        if "error" in block:
            out.append({"blob": name, "block": i, "payloadSize": block["payloadSize"], "error": block["error"]})
            continue
        out.append(
            {
                "blob": name,
                "block": i,
                "hash": block["hash"],
                "timestamp": block["timestamp"],
                "transactions": block["transactions"],
                "payloadSize": block["payloadSize"],
            }
        )
        for j, tx in enumerate(block["txs"]):
            out.append({"blob": name, "block": i, "tx": j, **tx})
    return out


def read_blob(files: Sequence[str]) -> bytes:
    parts = []
    for path in files:
        with open(path, "rb") as f:
            parts.append(f.read())
    return b"".join(parts)


def write_jsonl(path: str, recs: List[Dict]) -> None:
    """Writes the records whole or not at all (a temporary file renamed into place)."""
    tmp = f"{path}.tmp-{os.getpid()}"
    with open(tmp, "w", encoding="utf-8") as f:
        for r in recs:
            f.write(json.dumps(r, separators=(",", ":")) + "\n")
    os.replace(tmp, path)


def convert(job: Job, out_dir: str, expander: Expander) -> Tuple[str, int, int]:
    """One blob to OUT/NAME.jsonl; returns (name, blocks, transactions)."""
    name, files = job
    recs = records(name, expander.inspect(read_blob(files)))
    write_jsonl(os.path.join(out_dir, name + ".jsonl"), recs)
    blocks = sum(1 for r in recs if "tx" not in r)
    return name, blocks, len(recs) - blocks


def run_serial(jobs: Sequence[Job], out_dir: str, dicts: Sequence[str]) -> List[Tuple[str, int, int]]:
    """The reference: every blob in this process, with one Expander."""
    os.makedirs(out_dir, exist_ok=True)
    with Expander(list(dicts)) as e:
        return [convert(j, out_dir, e) for j in jobs]


class ExpanderPlugin:
    """Gives each worker one Expander, made when the worker starts and kept."""

    name = "blobcodec-expander"

    def __init__(self, dicts: Sequence[str]) -> None:
        self.dicts = list(dicts)

    def setup(self, worker) -> None:  # noqa: ANN001 (a distributed.Worker)
        worker.blobcodec_expander = Expander(self.dicts)

    def teardown(self, worker) -> None:  # noqa: ANN001
        worker.blobcodec_expander.close()


def _convert_on_worker(job: Job, out_dir: str) -> Tuple[str, int, int]:
    from distributed import get_worker

    return convert(job, out_dir, get_worker().blobcodec_expander)


def run_dask(client, jobs: Sequence[Job], out_dir: str, dicts: Sequence[str]) -> List[Tuple[str, int, int]]:  # noqa: ANN001
    """Every blob as one task on the cluster behind client; results in job order."""
    os.makedirs(out_dir, exist_ok=True)
    client.register_worker_plugin(ExpanderPlugin(dicts), name=ExpanderPlugin.name)
    futures = client.map(_convert_on_worker, list(jobs), out_dir=out_dir, pure=False)
    return client.gather(futures)


def local_cluster(workers: int):  # noqa: ANN201
    """A cluster of worker processes on 127.0.0.1 only, one thread each, no dashboard."""
    from distributed import Client, LocalCluster

    cluster = LocalCluster(
        n_workers=workers,
        threads_per_worker=1,
        processes=True,
        host="127.0.0.1",
        dashboard_address=None,
        silence_logs=40,  # logging.ERROR
    )
    return cluster, Client(cluster)


def main(argv: Sequence[str]) -> int:
    ap = argparse.ArgumentParser(description="Blobs to JSON lines of blocks and transactions, on Dask.")
    ap.add_argument("--dict", action="append", required=True, help="dictionary file (repeatable)")
    ap.add_argument("--workers", type=int, default=2, help="local worker processes (default 2)")
    ap.add_argument("--scheduler", help="address of a running scheduler instead of a local cluster")
    ap.add_argument("--serial", action="store_true", help="no cluster: every blob in this process")
    ap.add_argument("-o", dest="out", required=True, help="folder for the NAME.jsonl files")
    ap.add_argument("blobs", nargs="+", help="blob files, or folders of a compress run")
    a = ap.parse_args(argv)
    jobs = blob_jobs(a.blobs)
    start = time.perf_counter()
    if a.serial:
        done = run_serial(jobs, a.out, a.dict)
    else:
        from distributed import Client

        cluster = None
        if a.scheduler:
            client = Client(a.scheduler)
        else:
            cluster, client = local_cluster(a.workers)
        try:
            done = run_dask(client, jobs, a.out, a.dict)
        finally:
            client.close()
            if cluster is not None:
                cluster.close()
    seconds = time.perf_counter() - start
    blocks = sum(d[1] for d in done)
    txs = sum(d[2] for d in done)
    print(f"{len(done)} blobs, {blocks} blocks, {txs} transactions in {seconds:.2f} s -> {a.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
