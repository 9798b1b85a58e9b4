# SPDX-License-Identifier: Apache-2.0
"""The Dask example against its serial reference: the same JSON lines from a
two-worker LocalCluster (worker processes on 127.0.0.1) as from one process.

Run by scripts/test-bindings with /usr/bin/python3, for which Debian's
python3-dask and python3-distributed are installed; skipped when they are absent.
"""

from __future__ import annotations

import json
import os
import pathlib
import sys

import pytest

pytest.importorskip("distributed", reason="python3-distributed is not installed for this interpreter")

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(HERE))
# The worker processes import this example and the package the same way.
os.environ["PYTHONPATH"] = os.pathsep.join([str(HERE), str(ROOT / "python"), os.environ.get("PYTHONPATH", "")])

import history  # noqa: E402
from blobcodec import Squeezer, fill_blobs, iter_blocks  # noqa: E402

DICT = str(ROOT / "samples" / "dict.bin")
SCROLL = ROOT / "tests" / "fixtures" / "real" / "scroll-zkvm-prover"
BLOCKS = ["14764013", "15537393", "15537394", "17034869"]


@pytest.fixture(scope="module")
def blob_dir(tmp_path_factory: pytest.TempPathFactory) -> pathlib.Path:
    """Blobs of 32 KiB from the mainnet fixtures and the real Scroll blocks."""
    d = tmp_path_factory.mktemp("blobs")
    blocks = [next(iter_blocks(str(ROOT / "tests" / "fixtures" / "mainnet" / f"{n}.rlp"))) for n in BLOCKS]
    blocks += [next(iter_blocks(str(f))) for f in sorted(SCROLL.glob("*.rlp"))]
    with Squeezer(DICT, limit=32768) as s:
        blobs = list(fill_blobs(s, blocks))
    for i, b in enumerate(blobs):
        (d / f"blob-{i:03}.bin").write_bytes(b)
    assert len(blobs) >= 4
    return d


def outputs(folder: pathlib.Path) -> dict:
    return {p.name: p.read_text() for p in sorted(folder.iterdir())}


def test_two_workers_match_the_serial_run(blob_dir: pathlib.Path, tmp_path: pathlib.Path) -> None:
    jobs = history.blob_jobs([str(blob_dir)])
    serial = history.run_serial(jobs, str(tmp_path / "serial"), [DICT])
    cluster, client = history.local_cluster(2)
    try:
        assert len(client.scheduler_info()["workers"]) == 2
        spread = history.run_dask(client, jobs, str(tmp_path / "dask"), [DICT])
        # Each worker made its Expander once, and both took part.
        seen = client.run(lambda dask_worker: hasattr(dask_worker, "blobcodec_expander"))
        assert all(seen.values())
    finally:
        client.close()
        cluster.close()
    assert spread == serial
    assert outputs(tmp_path / "dask") == outputs(tmp_path / "serial")
    # One file per blob: its blocks, each followed by its transactions.
    lines = [json.loads(line) for line in (tmp_path / "serial" / "blob-000.bin.jsonl").read_text().splitlines()]
    assert lines[0]["block"] == 0 and "hash" in lines[0] and lines[1]["tx"] == 0 and lines[1]["sender"].startswith("0x")
    assert sum(1 for r in lines if "tx" in r) == sum(r["transactions"] for r in lines if "tx" not in r)
    assert sum(s[1] for s in serial) == len(BLOCKS) + len(list(SCROLL.glob("*.rlp")))


def test_manifest_units_are_joined(tmp_path: pathlib.Path) -> None:
    from blobcodec import split_unit

    blocks = [next(iter_blocks(str(ROOT / "tests" / "fixtures" / "mainnet" / f"{n}.rlp"))) for n in BLOCKS[:3]]
    with Squeezer(DICT, limit=2 * 131072) as s:
        (blob,) = list(fill_blobs(s, blocks))
    run = tmp_path / "run"
    run.mkdir()
    parts = split_unit(blob, 2)
    unit = []
    for i, p in enumerate(parts):
        (run / f"blob-000-{i}.bin").write_bytes(p)
        unit.append({"file": f"blob-000-{i}.bin", "size": len(p), "sha256": ""})
    (run / "manifest.json").write_text(json.dumps({"blobs": [{"unit": unit}]}))
    (name, files), = history.blob_jobs([str(run)])
    assert name == "blob-000-0.bin" and len(files) == 2
    done = history.run_serial([(name, files)], str(tmp_path / "out"), [DICT])
    assert done[0][:2] == ("blob-000-0.bin", 3)
    bad = tmp_path / "bad"
    bad.mkdir()
    (bad / "manifest.json").write_text(json.dumps({"blobs": [{"file": "../run/blob-000-0.bin"}]}))
    with pytest.raises(ValueError, match="not a plain file name"):
        history.blob_jobs([str(bad)])
