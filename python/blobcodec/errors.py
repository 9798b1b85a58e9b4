# SPDX-License-Identifier: Apache-2.0
"""The exception types of the package and the libraries' error codes."""

from __future__ import annotations

import enum
import errno
import re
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


class DictionaryFileNotFoundError(BlobcodecError, FileNotFoundError):
    """A dictionary path that names no file: a :class:`BlobcodecError` (with the
    library's text and code) that is also a :class:`FileNotFoundError`, whose
    ``filename`` is the path."""

    def __init__(self, message: str, code: Optional[int], filename: str) -> None:
        FileNotFoundError.__init__(self, errno.ENOENT, message, filename)
        self.code = None if code is None else as_code(code)

    def __str__(self) -> str:
        return str(self.strerror)


_MISSING = re.compile(r"^open (.*): no such file or directory$")


def library_error(message: str, code: Optional[int]) -> BlobcodecError:
    """The exception for a library failure: DictionaryFileNotFoundError for a
    dictionary file that does not exist, BlobcodecError otherwise."""
    m = _MISSING.match(message)
    if m is not None and code == ErrorCode.DICTIONARY:
        return DictionaryFileNotFoundError(message, code, m.group(1))
    return BlobcodecError(message, code)
