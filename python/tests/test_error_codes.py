# SPDX-License-Identifier: Apache-2.0
"""The libraries' error codes on BlobcodecError.code: one table of real failures."""

from __future__ import annotations

import os
import sys
import tempfile
from typing import Callable

import pytest

from blobcodec import BlobcodecError, ErrorCode, Expander, Squeezer
from conftest import DICT, FIXTURES, MAINNET, PLAIN, WITH_BLOB_TXS


def _blob() -> bytes:
    with Squeezer(DICT) as s:
        assert s.write((MAINNET / PLAIN[0]).read_bytes())
        return s.blob()


def _decompress(blob: Callable[[], bytes], dicts: list) -> None:
    Expander(dicts).decompress(blob())


CASES = [
    ("limit below the smallest blob", ErrorCode.INVALID_ARGUMENT, lambda: Squeezer(DICT, limit=10)),
    ("recovery threads out of range", ErrorCode.INVALID_ARGUMENT, lambda: Squeezer(DICT).set_recovery_threads(0)),
    ("missing dictionary file", ErrorCode.DICTIONARY, lambda: Squeezer("/nonexistent/dict.bin")),
    ("dictionary path is a folder", ErrorCode.DICTIONARY, lambda: Squeezer("/")),
    ("dictionary bytes too large", ErrorCode.DICTIONARY, lambda: Squeezer(bytes(4194305))),
    ("expander: missing dictionary file", ErrorCode.DICTIONARY, lambda: Expander(["/nonexistent/dict.bin"])),
    ("expander: dictionary too large", ErrorCode.DICTIONARY, lambda: Expander([bytes(4194305)])),
    ("blob names an unknown dictionary", ErrorCode.DICTIONARY_NOT_FOUND, lambda: _decompress(_blob, [])),
    (
        "block that fits no empty blob of the limit",
        ErrorCode.BLOCK_TOO_LARGE,
        lambda: Squeezer(DICT, limit=200).write((MAINNET / PLAIN[0]).read_bytes()),
    ),
    ("bad RLP", ErrorCode.INVALID_BLOCK, lambda: Squeezer(DICT).write(b"\xc3\x01\x02")),
    ("blob transaction", ErrorCode.INVALID_BLOCK, lambda: Squeezer(DICT).write((MAINNET / WITH_BLOB_TXS[0]).read_bytes())),
    ("estimate of a bad transaction", ErrorCode.INVALID_BLOCK, lambda: Squeezer(DICT).worst_compressed_tx_size(b"\x05\xc0")),
    ("estimate input larger than any blob", ErrorCode.BLOCK_TOO_LARGE, lambda: Squeezer(DICT).raw_compressed_size(bytes(262145))),
    (
        "corrupt blob",
        ErrorCode.CORRUPT_BLOB,
        lambda: _decompress(lambda: (FIXTURES / "blobs" / "corrupt.bin").read_bytes(), [DICT]),
    ),
    (
        "stream of another version",
        ErrorCode.UNSUPPORTED_VERSION,
        lambda: _decompress(lambda: (FIXTURES / "blobs" / "stream-v2.bin").read_bytes(), [DICT]),
    ),
]
def _fifo_dictionary() -> None:
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "dict")
        os.mkfifo(path)
        Squeezer(path)


CASES.append(("dictionary path is a FIFO", ErrorCode.DICTIONARY, _fifo_dictionary))
if sys.platform.startswith("linux"):
    # /proc/self/mem opens but cannot be read at offset 0.
    CASES.append(("dictionary read fails", ErrorCode.IO, lambda: Expander(["/proc/self/mem"])))


@pytest.mark.parametrize("name,code,call", CASES, ids=[c[0] for c in CASES])
def test_error_code(name: str, code: ErrorCode, call: Callable[[], object]) -> None:
    with pytest.raises(BlobcodecError) as info:
        call()
    assert info.value.code == code, f"{info.value.code!r}: {info.value}"
    assert isinstance(info.value.code, ErrorCode)
    assert str(info.value)


def test_codes_match_the_header() -> None:
    header = (FIXTURES.parents[1] / "include" / "blobcodec_errors.h").read_text()
    for code in ErrorCode:
        name = "BLOBCODEC_OK" if code is ErrorCode.OK else f"BLOBCODEC_ERROR_{code.name}"
        assert f"  {name} = {int(code)}" in header, name


def test_package_errors_have_no_code() -> None:
    s = Squeezer(DICT)
    s.close()
    with pytest.raises(BlobcodecError) as info:
        s.write(b"")
    assert info.value.code is None
