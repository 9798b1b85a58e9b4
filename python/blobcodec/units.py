# SPDX-License-Identifier: Apache-2.0
"""Units: one blob carried by up to six EIP-4844 blobs of one transaction.

>>> from blobcodec import Squeezer, split_unit, join_unit
>>> with Squeezer("dict.bin", limit=3 * 131072) as s:   # doctest: +SKIP
...     ...                                             # write blocks until full
...     parts = split_unit(s.blob(), 3)                 # three blobs of 131072 bytes
>>> Expander(["dict.bin"]).decompress(join_unit(parts))  # doctest: +SKIP

Both call the C core (``squeezer_split_unit``, ``expander_join_unit``), which
checks every 32-byte word against the BLS12-381 scalar field modulus.
"""

from __future__ import annotations

import ctypes
from typing import Iterable, List

from . import _native
from .errors import BlobcodecError
from .rlp import BytesLike

EIP4844_BLOB_SIZE = 131072
"""Bytes of one EIP-4844 blob: 4096 field elements of 32 bytes."""
MAX_BLOBS_PER_UNIT = 6


def _take_error(lib: ctypes.CDLL, free: str, err: "ctypes._Pointer[ctypes.c_char]", fallback: str) -> str:
    if not err:
        return fallback
    try:
        return _native.text(ctypes.string_at(err), fallback)
    finally:
        getattr(lib, free)(err)


def split_unit(blob: BytesLike, k: int) -> List[bytes]:
    """The ``k`` EIP-4844 blobs (1 to 6, 131072 bytes each, zero-padded) that carry ``blob``."""
    if isinstance(k, bool) or not isinstance(k, int):
        raise TypeError(f"k must be an int, not {type(k).__name__}")
    if not -(2**31) <= k < 2**31:
        raise OverflowError(f"k {k} does not fit in a C int")  # ctypes would wrap it to another value
    lib = _native.load("squeezer")
    data = _native.as_bytes(blob, "blob")
    size = min(max(k, 0), MAX_BLOBS_PER_UNIT) * EIP4844_BLOB_SIZE
    out = ctypes.create_string_buffer(size)
    err = ctypes.POINTER(ctypes.c_char)()
    code = ctypes.c_int(0)
    n = lib.squeezer_split_unit(data, len(data), k, out, size, ctypes.byref(err), ctypes.byref(code))
    if n < 0:
        raise BlobcodecError(_take_error(lib, "squeezer_string_free", err, "split_unit failed"), code.value)
    raw = out.raw
    return [raw[i * EIP4844_BLOB_SIZE : (i + 1) * EIP4844_BLOB_SIZE] for i in range(k)]


def join_unit(blobs: Iterable[BytesLike]) -> bytes:
    """The blob a unit's EIP-4844 blobs carry, given in order (without the padding)."""
    data = b"".join(_native.as_bytes(b, "blob") for b in blobs)
    lib = _native.load("expander")
    out = ctypes.create_string_buffer(max(len(data), 1))
    err = ctypes.POINTER(ctypes.c_char)()
    code = ctypes.c_int(0)
    n = lib.expander_join_unit(data, len(data), out, len(data), ctypes.byref(err), ctypes.byref(code))
    if n < 0:
        raise BlobcodecError(_take_error(lib, "expander_string_free", err, "join_unit failed"), code.value)
    return out.raw[:n]
