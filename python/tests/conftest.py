# SPDX-License-Identifier: Apache-2.0
"""Shared fixtures: the repository's mainnet blocks and dictionary, and an RLP decoder."""

from __future__ import annotations

import pathlib
from typing import Dict, List, Union

import pytest

FIXTURES = pathlib.Path(__file__).resolve().parents[2] / "tests" / "fixtures"
DICT = FIXTURES / "dict" / "dict.bin"
MAINNET = FIXTURES / "mainnet"

Tree = Union[bytes, List["Tree"]]


def rlp_decode(buf: bytes) -> Tree:
    """The whole RLP value in ``buf`` as nested lists of bytes."""
    value, end = _decode_at(buf, 0)
    assert end == len(buf), "bytes after the RLP value"
    return value


def _decode_at(buf: bytes, off: int) -> "tuple[Tree, int]":
    b = buf[off]
    if b < 0x80:
        return buf[off : off + 1], off + 1
    if b < 0xC0:
        size = b - 0x80 if b < 0xB8 else None
    else:
        size = b - 0xC0 if b < 0xF8 else None
    start = off + 1
    if size is None:
        n = (b - 0xB7) if b < 0xC0 else (b - 0xF7)
        size = int.from_bytes(buf[start : start + n], "big")
        start += n
    end = start + size
    assert end <= len(buf), "RLP item cut off"
    if b < 0xC0:
        return buf[start:end], end
    items = []
    while start < end:
        item, start = _decode_at(buf, start)
        items.append(item)
    return items, end


def tx_fields(tx: Tree) -> "tuple[int, List[Tree]]":
    """(type, fields) of a transaction as it sits in a block body."""
    if isinstance(tx, list):
        return 0, tx
    fields = rlp_decode(tx[1:])
    assert isinstance(fields, list)
    return tx[0], fields


def load_senders() -> Dict[str, List["tuple[int, str]"]]:
    """Per block file, (tx type, sender) of every transaction, in order."""
    out: Dict[str, List["tuple[int, str]"]] = {}
    for line in (MAINNET / "senders.txt").read_text().splitlines():
        if line.startswith("#") or not line.strip():
            continue
        file, _, tx_type, sender = line.split()
        out.setdefault(file, []).append((int(tx_type), sender))
    return out


SENDERS = load_senders()
# Blocks the compressor carries whole: no blob (type 3) and no EIP-7702 (type 4) transactions.
PLAIN = sorted(f for f, txs in SENDERS.items() if all(t < 3 for t, _ in txs))
# A block larger than the compressor takes in one piece: it fits no blob.
TOO_BIG = "19426586.rlp"
ROUND_TRIP = [f for f in PLAIN if f != TOO_BIG]
WITH_BLOB_TXS = sorted(f for f, txs in SENDERS.items() if any(t == 3 for t, _ in txs))


@pytest.fixture(scope="session")
def blocks() -> Dict[str, bytes]:
    """The plain mainnet blocks by file name."""
    return {f: (MAINNET / f).read_bytes() for f in PLAIN}
