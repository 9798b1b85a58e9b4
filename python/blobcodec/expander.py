# SPDX-License-Identifier: Apache-2.0
"""Expander: reads blobs back into RLP blocks through libexpander."""

from __future__ import annotations

import ctypes
import json
import os
import threading
from typing import Any, Dict, Iterable, List, Optional

from . import _native
from ._context import LibraryContext
from .errors import BlobcodecError, ErrorCode
from .rlp import BytesLike, split_block_list
from .squeezer import Dictionary

# First guess of the result size per blob byte; a larger result is fetched
# with a second call of exactly the size the library reports.
_GROWTH = 8
_MIN_OUT = 1 << 16


class Expander(LibraryContext):
    """A dictionary store and the blobs read against it.

    ``dictionaries`` are paths (str or os.PathLike) of dictionary files and/or
    dictionaries' bytes. More can be added later with :meth:`add_dictionary`
    and :meth:`load_dictionary`.

    :meth:`decompress` returns the blob's blocks, each one standard RLP block
    whose transactions carry their sender in the signature value R. Failures
    raise :class:`BlobcodecError` carrying the library's text.

    One thread at a time (methods take a lock); separate Expanders run in
    parallel. Use it as a context manager, or call :meth:`close`.
    """

    _kind = "expander"

    def __init__(self, dictionaries: Iterable[Dictionary] = ()) -> None:
        self._ctx: Optional[int] = None
        self._lock = threading.Lock()
        if isinstance(dictionaries, (str, bytes, bytearray, memoryview, os.PathLike)):
            raise TypeError("dictionaries must be a list of paths or bytes, not a single one")
        self._lib = _native.load("expander")
        ctx = self._lib.expander_new()
        if not ctx:
            raise BlobcodecError("expander_new failed: out of memory", ErrorCode.OUT_OF_MEMORY)
        self._ctx = ctx
        try:
            for d in dictionaries:
                if isinstance(d, (str, os.PathLike)):
                    self.load_dictionary(d)
                else:
                    self.add_dictionary(d)
        except BaseException:
            self.close()
            raise

    def add_dictionary(self, dictionary: BytesLike) -> None:
        """Adds a dictionary given as bytes, filed as a dictionary file would be."""
        data = _native.as_bytes(dictionary, "dictionary")
        with self._lock:
            if self._lib.expander_add_dictionary(self._live(), data, len(data)) < 0:
                raise self._error("add_dictionary")

    def load_dictionary(self, path: "str | os.PathLike[str]") -> None:
        """Loads one dictionary file."""
        raw = _native.c_path(path)
        if b":" in raw:
            # The library reads a colon-separated list; such a path is read here.
            self.add_dictionary(_native.read_dictionary_file(path))
            return
        with self._lock:
            if self._lib.expander_load_dictionaries(self._live(), raw) < 0:
                raise self._error("load_dictionary")

    def decompress(self, blob: BytesLike) -> List[bytes]:
        """The blocks of ``blob`` (v1 or legacy v0), each one RLP-encoded block."""
        data = _native.as_bytes(blob, "blob")
        cap = max(_MIN_OUT, _GROWTH * len(data))
        with self._lock:
            ctx = self._live()
            for _ in range(2):
                out = ctypes.create_string_buffer(cap)
                n = self._lib.expander_decompress(ctx, data, len(data), out, cap)
                if n < 0:
                    raise self._error("decompress")
                if n <= cap:
                    return split_block_list(out.raw[:n])
                cap = n
        raise BlobcodecError(f"decompress: the result grew past the {cap} bytes reported")

    def inspect(self, blob: BytesLike) -> Dict[str, Any]:
        """What ``blob`` holds, as the library's inspect document (the JSON
        ``blobtool inspect --json`` prints, parsed): version, dictChecksum,
        sizes, batches and per block its transactions with their senders."""
        data = _native.as_bytes(blob, "blob")
        with self._lock:
            ptr = self._lib.expander_inspect(self._live(), data, len(data))
            if not ptr:
                raise self._error("inspect")
            try:
                doc = ctypes.string_at(ptr)
            finally:
                self._lib.expander_string_free(ptr)
        result: Dict[str, Any] = json.loads(doc.decode("utf-8", errors="replace"))
        return result

    @staticmethod
    def library_version() -> str:
        """The version of the loaded libexpander, e.g. "0.2.0"."""
        return _native.text(_native.load("expander").expander_version(), "")
