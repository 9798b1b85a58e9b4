# SPDX-License-Identifier: Apache-2.0
"""Faults the package mends: missing and special dictionary files, a Squeezer's
repr and truth, the warning logger, filling blobs and dropping blob transactions."""

from __future__ import annotations

import logging
import os
import pathlib
import time
from typing import Dict

import pytest

from blobcodec import (
    BlobcodecError,
    DictionaryFileNotFoundError,
    ErrorCode,
    Expander,
    Squeezer,
    fill_blobs,
    iter_blocks,
)
from conftest import DICT, MAINNET, ROUND_TRIP, WITH_BLOB_TXS, rlp_decode, tx_fields


@pytest.mark.parametrize(
    "make",
    [
        lambda p: Squeezer(p),
        lambda p: Expander([p]),
        lambda p: Expander([str(p) + ":"]),  # a path the library cannot take is read by the package
    ],
    ids=["Squeezer", "Expander", "Expander, path with a colon"],
)
def test_a_missing_dictionary_is_a_file_not_found_error(tmp_path: pathlib.Path, make) -> None:
    path = tmp_path / "missing.bin"
    with pytest.raises(FileNotFoundError) as info:
        make(path)
    e = info.value
    assert isinstance(e, BlobcodecError) and isinstance(e, DictionaryFileNotFoundError)
    assert str(e) == f"open {e.filename}: no such file or directory"
    assert e.code == ErrorCode.DICTIONARY
    assert e.filename.startswith(str(path))


@pytest.mark.parametrize("colon", [False, True], ids=["plain path", "path with a colon"])
def test_a_fifo_is_refused_without_blocking(tmp_path: pathlib.Path, colon: bool) -> None:
    fifo = tmp_path / ("dict:fifo" if colon else "dict-fifo")
    os.mkfifo(fifo)
    want = f"open {fifo}: a FIFO, not a regular file"
    start = time.monotonic()
    makers = [lambda: Expander([fifo])] + ([] if colon else [lambda: Squeezer(fifo)])
    for make in makers:
        with pytest.raises(BlobcodecError) as info:
            make()
        assert str(info.value) == want
        assert info.value.code == ErrorCode.DICTIONARY
    assert time.monotonic() - start < 30
    # Dictionaries given as bytes are taken as they are.
    with Expander([DICT.read_bytes()]):
        pass


def test_squeezer_repr_limit_and_truth(blocks: Dict[str, bytes]) -> None:
    with Squeezer(DICT, limit=65536) as s:
        assert s.limit == 65536
        assert len(s) == 0 and bool(s), "an empty Squeezer is not falsy"
        assert repr(s) == "<Squeezer limit=65536 len=0>"
        assert s.write(blocks["14764013.rlp"])
        assert repr(s) == f"<Squeezer limit=65536 len={len(s)}>"
    assert repr(s) == "<Squeezer limit=65536 closed>"


def test_the_warning_goes_to_the_logger_only(caplog: pytest.LogCaptureFixture, capfd: pytest.CaptureFixture[str]) -> None:
    # Its payload is larger than the limit, its compressed form is not.
    block = next(iter_blocks(MAINNET / "15537394.rlp"))
    logger = logging.getLogger("blobcodec-test")
    with Squeezer(DICT, limit=12288) as quiet, Squeezer(DICT, limit=12288, logger=logger) as s:
        with caplog.at_level(logging.WARNING, logger="blobcodec-test"):
            quiet.can_write(block)
            assert caplog.records == []
            s.can_write(block)
    assert len(caplog.records) == 1
    assert caplog.records[0].getMessage().startswith("block size is larger than the blob Limit. ")
    assert caplog.records[0].getMessage().endswith("Limit12288")
    out, err = capfd.readouterr()
    assert out == "" and err == ""


def test_fill_blobs_and_drop_blob_txs(blocks: Dict[str, bytes]) -> None:
    with Squeezer(DICT, limit=65536) as s:
        with_blob_txs = (MAINNET / WITH_BLOB_TXS[0]).read_bytes()
        dropped = [s.drop_blob_txs(with_blob_txs)]
        types = [tx_fields(t)[0] for t in rlp_decode(dropped[0])[1]]
        assert 3 not in types and len(types) < len(rlp_decode(with_blob_txs)[1])
        assert s.drop_blob_txs(blocks["14764013.rlp"]) == blocks["14764013.rlp"]
        with pytest.raises(BlobcodecError, match="^when decoding|rlp"):
            s.drop_blob_txs(b"\xc1")
        blobs = list(fill_blobs(s, [blocks[f] for f in ROUND_TRIP] + dropped))
        assert len(s) == 0
    assert len(blobs) > 1 and all(0 < len(b) <= 65536 for b in blobs)
    with Expander([DICT]) as e:
        assert sum(len(e.decompress(b)) for b in blobs) == len(ROUND_TRIP) + 1
