# SPDX-License-Identifier: Apache-2.0
"""Squeezer: fills blobs with RLP blocks through libsqueezer."""

from __future__ import annotations

import ctypes
import logging
import os
import threading
from typing import Callable, Iterable, Iterator, Optional, Union

from . import _native
from ._context import LibraryContext
from .errors import BlobcodecError, library_error
from .rlp import BytesLike

DEFAULT_LIMIT = 131072
"""The byte limit of a blob when none is given: one EIP-4844 blob."""

Dictionary = Union[str, "os.PathLike[str]", BytesLike]


class Squeezer(LibraryContext):
    """One blob being filled, with its own dictionary and byte limit.

    ``dictionary`` is a path (str or os.PathLike) to a dictionary file, or the
    dictionary's bytes (bytes, bytearray or memoryview). ``limit`` is the
    largest packed blob in bytes.

    Feed blocks with :meth:`write` until it returns False (the blob is full and
    unchanged), take the blob with :meth:`blob`, then :meth:`reset` and go on
    with the block that did not fit (:func:`fill_blobs` does that loop).
    Failures raise :class:`BlobcodecError` carrying the library's text and
    code; a block that does not fit even an empty blob raises too (code
    ``BLOCK_TOO_LARGE``), so that loop always ends. The Squeezer stays usable.

    ``logger``: where the library's one warning (a block whose payload is
    larger than the limit) goes, as ``logger.warning``; none by default, and
    the library never prints.

    A Squeezer is meant for one thread at a time; its methods take a lock, so
    sharing one is safe but serial. Separate Squeezers run in parallel.
    Use it as a context manager, or call :meth:`close`, to free the library's
    context at once (it is freed with the object otherwise).

    >>> with Squeezer("tests/fixtures/dict/dict.bin") as s:  # doctest: +SKIP
    ...     s.write(block)
    True
    """

    _kind = "squeezer"

    def __init__(
        self, dictionary: Dictionary, limit: int = DEFAULT_LIMIT, *, logger: Optional[logging.Logger] = None
    ) -> None:
        self._ctx: Optional[int] = None
        self._lock = threading.Lock()
        self._limit = limit
        self._sink: Optional[object] = None
        if isinstance(limit, bool) or not isinstance(limit, int):
            raise TypeError(f"limit must be an int, not {type(limit).__name__}")
        if not -(2**63) <= limit < 2**63:
            # ctypes would silently wrap it to another 64-bit value.
            raise OverflowError(f"limit {limit} does not fit in 64 bits")
        self._lib = _native.load("squeezer")
        err = ctypes.POINTER(ctypes.c_char)()
        code = ctypes.c_int(0)
        if isinstance(dictionary, (str, os.PathLike)):
            path = _native.c_path(dictionary)
            ctx = self._lib.squeezer_new_with_code(limit, path, ctypes.byref(err), ctypes.byref(code))
        else:
            data = _native.as_bytes(dictionary, "dictionary")
            ctx = self._lib.squeezer_new_from_dictionary_with_code(
                limit, data, len(data), ctypes.byref(err), ctypes.byref(code)
            )
        if not ctx:
            raise library_error(self._take_string(err, "squeezer_new failed"), code.value)
        self._ctx = ctx
        if logger is not None:
            self._set_logger(logger)

    def _set_logger(self, logger: logging.Logger) -> None:
        def warn(_user: Optional[int], text: Optional[bytes]) -> None:
            logger.warning("%s", _native.text(text, ""))

        # Kept on the object: the library calls it for as long as the context lives.
        self._sink = _native.WarningFn(warn)
        if self._lib.squeezer_set_warning_sink(self._live(), self._sink, None) < 0:
            raise self._error("set_warning_sink")

    @property
    def limit(self) -> int:
        """The largest packed blob, in bytes."""
        return self._limit

    def __repr__(self) -> str:
        if self._ctx is None:
            return f"<Squeezer limit={self._limit} closed>"
        return f"<Squeezer limit={self._limit} len={len(self)}>"

    def __bool__(self) -> bool:
        # An empty blob is still a live Squeezer (len() alone would make it falsy).
        return True

    def _take_string(self, ptr: "ctypes._Pointer[ctypes.c_char]", fallback: str) -> str:
        """Copies and frees a text the library allocated."""
        if not ptr:
            return fallback
        try:
            return _native.text(ctypes.string_at(ptr), fallback)
        finally:
            self._lib.squeezer_string_free(ptr)

    def _call_with_block(self, fn: Callable[..., int], op: str, data: object, what: str) -> int:
        buf = _native.as_bytes(data, what)
        with self._lock:
            r = fn(self._live(), buf, len(buf))
            if r < 0:
                raise self._error(op)
        return r

    def write(self, block: BytesLike) -> bool:
        """Adds one RLP-encoded block. True: added. False: the blob is full and unchanged."""
        return self._call_with_block(self._lib.squeezer_write, "write", block, "block") == 1

    def can_write(self, block: BytesLike) -> bool:
        """Whether ``block`` would fit now; the blob is never changed."""
        return self._call_with_block(self._lib.squeezer_can_write, "can_write", block, "block") == 1

    def start_new_batch(self) -> None:
        """Closes the current batch; the next block starts a new one."""
        with self._lock:
            if self._lib.squeezer_start_new_batch(self._live()) < 0:
                raise self._error("start_new_batch")

    def reset(self) -> None:
        """Starts a new, empty blob with the same dictionary and limit."""
        with self._lock:
            if self._lib.squeezer_reset(self._live()) < 0:
                raise self._error("reset")

    def set_recovery_threads(self, n: int) -> None:
        """Recovers the senders of later blocks' transactions on ``n`` threads
        in all, and parses block payloads of 4 KiB or more on them (1 to 64;
        1, the default, starts no thread); block estimates recover on them
        too. Blobs, answers and error texts are the same for every ``n``."""
        if isinstance(n, bool) or not isinstance(n, int):
            raise TypeError(f"n must be an int, not {type(n).__name__}")
        if not -(2**31) <= n < 2**31:
            raise OverflowError(f"n {n} does not fit in 32 bits")
        with self._lock:
            if self._lib.squeezer_set_recovery_threads(self._live(), n) < 0:
                raise self._error("set_recovery_threads")

    def __len__(self) -> int:
        """Size in bytes of the current packed blob."""
        with self._lock:
            n = self._lib.squeezer_len(self._live())
            if n < 0:
                raise self._error("len")
            return int(n)

    def blob(self) -> bytes:
        """The current blob, after the library checked that it reads back exactly."""
        with self._lock:
            ctx = self._live()
            n = self._lib.squeezer_len(ctx)
            if n < 0:
                raise self._error("len")
            out = ctypes.create_string_buffer(max(n, 1))
            if self._lib.squeezer_bytes(ctx, out, n) < 0:
                raise self._error("blob")
            return out.raw[:n]

    def drop_blob_txs(self, block: BytesLike) -> bytes:
        """``block`` without its blob (type 3) transactions, which no blob can
        carry, as blobtool's ``--drop-blob-txs`` does: re-encoded, header and
        hash unchanged; a block without any comes back as it is."""
        buf = _native.as_bytes(block, "block")
        with self._lock:
            ctx = self._live()
            n = self._lib.squeezer_drop_blob_txs(ctx, buf, len(buf), None, 0, None)
            if n < 0:
                raise self._error("drop_blob_txs")
            out = ctypes.create_string_buffer(max(n, 1))
            if self._lib.squeezer_drop_blob_txs(ctx, buf, len(buf), out, n, None) != n:
                raise self._error("drop_blob_txs")
            return out.raw[:n]

    def worst_compressed_block_size(self, block: BytesLike) -> int:
        """Packed size in bytes of ``block`` compressed on its own (a worst case)."""
        fn = self._lib.squeezer_worst_compressed_block_size
        return self._call_with_block(fn, "worst_compressed_block_size", block, "block")

    def worst_compressed_tx_size(self, tx: BytesLike) -> int:
        """Compressed size in bytes (stream header included, not packed) of one RLP transaction."""
        fn = self._lib.squeezer_worst_compressed_tx_size
        return self._call_with_block(fn, "worst_compressed_tx_size", tx, "tx")

    def raw_compressed_size(self, data: BytesLike) -> int:
        """Packed size in bytes of arbitrary ``data`` compressed on its own."""
        fn = self._lib.squeezer_raw_compressed_size
        return self._call_with_block(fn, "raw_compressed_size", data, "data")

    @staticmethod
    def library_version() -> str:
        """The version of the loaded libsqueezer, e.g. "0.2.0"."""
        return _native.text(_native.load("squeezer").squeezer_version(), "")


def fill_blobs(squeezer: Squeezer, blocks: Iterable[BytesLike]) -> Iterator[bytes]:
    """Fills blobs with ``blocks`` in order and yields each blob once full, and
    the last one (if it holds a block) at the end. The Squeezer is reset after
    each blob it yields. A block that fits no blob raises BlobcodecError.

    >>> with Squeezer("dict.bin") as s:                        # doctest: +SKIP
    ...     blobs = list(fill_blobs(s, iter_blocks("blocks.rlp")))
    """
    for block in blocks:
        if squeezer.write(block):
            continue
        yield squeezer.blob()
        squeezer.reset()
        if not squeezer.write(block):  # an empty blob refuses it: raised above, kept as a guard
            raise BlobcodecError("a block that an empty blob refused was not reported")
    if len(squeezer) > 0:
        blob = squeezer.blob()
        squeezer.reset()
        yield blob
