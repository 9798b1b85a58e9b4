# SPDX-License-Identifier: Apache-2.0
"""The part of Squeezer and Expander that owns one library context."""

from __future__ import annotations

import ctypes
import threading
from types import TracebackType
from typing import Optional, Type, TypeVar

from . import _native
from .errors import BlobcodecError, library_error

_Self = TypeVar("_Self", bound="LibraryContext")


class LibraryContext:
    """A context of one library, named by ``_kind`` ("squeezer" or "expander").

    The library's functions are ``<kind>_last_error``, ``<kind>_last_error_code``
    and ``<kind>_free``.
    Subclasses set ``_lib``, ``_ctx`` and ``_lock`` in their constructor.
    """

    _kind: str
    _lib: ctypes.CDLL
    _ctx: Optional[int]
    _lock: threading.Lock

    def _error(self, op: str) -> BlobcodecError:
        last_error = getattr(self._lib, f"{self._kind}_last_error")
        last_code = getattr(self._lib, f"{self._kind}_last_error_code")
        return library_error(_native.text(last_error(self._ctx), f"{op} failed"), last_code(self._ctx))

    def _live(self) -> int:
        if self._ctx is None:
            raise BlobcodecError(f"{self._kind} is closed")
        return self._ctx

    def close(self) -> None:
        """Frees the library's context; later calls raise BlobcodecError. Closing twice is fine."""
        with self._lock:
            ctx, self._ctx = self._ctx, None
            if ctx is not None:
                getattr(self._lib, f"{self._kind}_free")(ctx)

    def __enter__(self: _Self) -> _Self:
        return self

    def __exit__(
        self,
        exc_type: Optional[Type[BaseException]],
        exc: Optional[BaseException],
        tb: Optional[TracebackType],
    ) -> None:
        self.close()

    def __del__(self) -> None:
        # A constructor that failed leaves no _lock and no context.
        if getattr(self, "_ctx", None) is not None:
            self.close()
