# SPDX-License-Identifier: Apache-2.0
"""Just enough RLP to cut files of blocks and decompressor results into blocks."""

from __future__ import annotations

import os
from typing import Iterator, List, Tuple, Union

from ._native import as_bytes
from .errors import BlobcodecError

BytesLike = Union[bytes, bytearray, memoryview]
PathOrBytes = Union[str, "os.PathLike[str]", BytesLike]


def item_at(buf: bytes, off: int) -> Tuple[bool, int, int]:
    """The RLP item starting at ``off``: (is_list, payload start, end of item).

    Raises BlobcodecError when the item runs past the end of ``buf``.
    """
    n = len(buf)
    if off >= n:
        raise BlobcodecError(f"rlp: no item at offset {off}: input ends")
    b = buf[off]
    if b < 0x80:
        return False, off, off + 1
    if b < 0xB8:
        is_list, start, length = False, off + 1, b - 0x80
    elif b < 0xC0:
        is_list, start, length = False, *_long_length(buf, off, b - 0xB7)
    elif b < 0xF8:
        is_list, start, length = True, off + 1, b - 0xC0
    else:
        is_list, start, length = True, *_long_length(buf, off, b - 0xF7)
    end = start + length
    if end > n:
        raise BlobcodecError(f"rlp: item at offset {off} needs {end - off} bytes, {n - off} left")
    return is_list, start, end


def _long_length(buf: bytes, off: int, size: int) -> Tuple[int, int]:
    start = off + 1 + size
    if start > len(buf):
        raise BlobcodecError(f"rlp: length of the item at offset {off} is cut off")
    return start, int.from_bytes(buf[off + 1 : start], "big")


def list_items(buf: bytes) -> List[Tuple[bool, int, int, int]]:
    """The items of the one RLP list that fills ``buf``: (is_list, item start, payload start, end)."""
    is_list, start, end = item_at(buf, 0)
    if not is_list:
        raise BlobcodecError("rlp: expected a list")
    if end != len(buf):
        raise BlobcodecError(f"rlp: {len(buf) - end} bytes after the list")
    items = []
    off = start
    while off < end:
        sub_list, sub_start, sub_end = item_at(buf, off)
        if sub_end > end:
            raise BlobcodecError(f"rlp: item at offset {off} runs past the end of its list")
        items.append((sub_list, off, sub_start, sub_end))
        off = sub_end
    return items


def split_block_list(buf: bytes) -> List[bytes]:
    """The blocks of a decompressor result: an RLP list of byte strings, each one RLP block."""
    blocks = []
    for is_list, _, start, end in list_items(buf):
        if is_list:
            raise BlobcodecError("rlp: expected a byte string holding a block, found a list")
        blocks.append(buf[start:end])
    return blocks


def iter_blocks(source: PathOrBytes) -> Iterator[bytes]:
    """Yields each RLP block of a file (or bytes) holding RLP blocks back to back.

    ``source`` is a path (str or os.PathLike) or the contents themselves
    (bytes, bytearray or memoryview). Each yielded value is the whole encoding
    of one block, ready for :meth:`Squeezer.write`. Raises BlobcodecError when
    an item is cut off or is not an RLP list.
    """
    if isinstance(source, (str, os.PathLike)):
        with open(source, "rb") as f:
            buf = f.read()
    else:
        buf = as_bytes(source, "source")
    off = 0
    while off < len(buf):
        is_list, _, end = item_at(buf, off)
        if not is_list:
            raise BlobcodecError(f"rlp: the item at offset {off} is not a list, so not a block")
        yield buf[off:end]
        off = end
