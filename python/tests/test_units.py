# SPDX-License-Identifier: Apache-2.0
"""split_unit and join_unit: a blob of two EIP-4844 blobs made, split, joined and read back; refusals."""

from __future__ import annotations

import pytest

from blobcodec import EIP4844_BLOB_SIZE, BlobcodecError, ErrorCode, Expander, Squeezer, iter_blocks, join_unit, split_unit

from conftest import DICT, MAINNET, ROUND_TRIP


def test_two_blob_unit_round_trip() -> None:
    with Squeezer(DICT, limit=2 * EIP4844_BLOB_SIZE) as s:
        for f in ROUND_TRIP:
            if not s.write(next(iter_blocks(str(MAINNET / f)))):
                break
        blob = s.blob()
    assert len(blob) > EIP4844_BLOB_SIZE
    parts = split_unit(blob, 2)
    assert [len(p) for p in parts] == [EIP4844_BLOB_SIZE] * 2
    assert parts[0] == blob[:EIP4844_BLOB_SIZE] and parts[1].startswith(blob[EIP4844_BLOB_SIZE:])
    assert join_unit(parts) == blob
    with Expander([DICT]) as e:
        assert e.decompress(join_unit(iter(parts))) == e.decompress(blob)


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: split_unit(b"\0" * 64, 7), "blobs per unit must be between 1 and 6, not 7"),
        (lambda: split_unit(b"\0" * 64, 0), "blobs per unit must be between 1 and 6, not 0"),
        (lambda: split_unit(b"\0" * 33, 1), "a blob of 33 bytes is not whole 32-byte words"),
        (lambda: split_unit(b"\x01" * (EIP4844_BLOB_SIZE + 32), 1), "does not fit 1 blobs of 131072 bytes"),
        (lambda: split_unit(b"\xff" * 32, 1), "word 0 is not below the BLS12-381 scalar field modulus"),
        (lambda: join_unit([b"\0" * 100]), "a unit of 100 bytes is not 1 to 6 blobs of 131072 bytes"),
        (lambda: join_unit([]), "a unit of 0 bytes is not 1 to 6 blobs of 131072 bytes"),
    ],
)
def test_refusals(call, text: str) -> None:  # noqa: ANN001
    with pytest.raises(BlobcodecError, match=text) as e:
        call()
    assert e.value.code in (ErrorCode.INVALID_ARGUMENT, ErrorCode.CORRUPT_BLOB)
