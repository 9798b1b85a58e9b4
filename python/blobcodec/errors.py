# SPDX-License-Identifier: Apache-2.0
"""The one exception type of the package and the libraries' error codes."""

from __future__ import annotations

import enum
from typing import Optional, Union


class ErrorCode(enum.IntEnum):
    """The class of a library failure (``blobcodec_error_code`` of blobcodec_errors.h)."""

    OK = 0
    INVALID_ARGUMENT = 1
    DICTIONARY = 2
    """The dictionary is missing or invalid."""
    DICTIONARY_NOT_FOUND = 3
    """The blob names a dictionary that is not loaded."""
    INVALID_BLOCK = 4
    BLOCK_TOO_LARGE = 5
    CORRUPT_BLOB = 6
    UNSUPPORTED_VERSION = 7
    IO = 8
    OUT_OF_MEMORY = 9
    INTERNAL = 10


def as_code(value: int) -> Union[ErrorCode, int]:
    """``value`` as an ErrorCode, or the plain int a newer library may give."""
    try:
        return ErrorCode(value)
    except ValueError:
        return value


class BlobcodecError(Exception):
    """A failure reported by libsqueezer or libexpander, or by this package.

    ``str(error)`` is the library's error text, unchanged. ``code`` is the
    library's class of the failure (an :class:`ErrorCode`), or None for a
    failure of this package itself (a closed object, a library not found).
    """

    def __init__(self, message: str, code: Optional[int] = None) -> None:
        super().__init__(message)
        self.code: Optional[Union[ErrorCode, int]] = None if code is None else as_code(code)
