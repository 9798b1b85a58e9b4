# SPDX-License-Identifier: Apache-2.0
"""The blobcodec package against the libraries: round trips, full blobs, errors, inputs."""

from __future__ import annotations

import os
from typing import Dict, List

import pytest

import blobcodec
from blobcodec import BlobcodecError, Expander, Squeezer, iter_blocks
from blobcodec import _native
from blobcodec.rlp import list_items

from conftest import DICT, FIXTURES, MAINNET, PLAIN, ROUND_TRIP, SENDERS, TOO_BIG, WITH_BLOB_TXS, rlp_decode, tx_fields


def first_tx(block: bytes) -> bytes:
    """The first transaction of a block, as it sits in the body (its RLP form)."""
    _, start, _, end = list_items(block)[1]
    txs = block[start:end]
    _, start, _, end = list_items(txs)[0]
    return txs[start:end]


def fill_blobs(blocks: List[bytes], limit: int = blobcodec.DEFAULT_LIMIT, threads: int = 1) -> List[bytes]:
    """Every block into as many blobs as it takes: the loop a batcher runs."""
    blobs = []
    with Squeezer(str(DICT), limit) as s:
        if threads != 1:
            s.set_recovery_threads(threads)
        for i, block in enumerate(blocks):
            if i == 2:
                s.start_new_batch()
            if not s.write(block):
                blobs.append(s.blob())
                s.reset()
                assert s.write(block), "a block that fits an empty blob"
        blobs.append(s.blob())
    return blobs


def test_mainnet_round_trip(blocks: Dict[str, bytes]) -> None:
    blobs = fill_blobs([blocks[f] for f in ROUND_TRIP])
    assert len(blobs) > 1
    assert all(0 < len(b) <= blobcodec.DEFAULT_LIMIT for b in blobs)
    with Expander([DICT]) as e:
        back = [block for blob in blobs for block in e.decompress(blob)]
    assert len(back) == len(ROUND_TRIP)
    for name, got in zip(ROUND_TRIP, back):
        want = rlp_decode(blocks[name])
        out = rlp_decode(got)
        assert out[0][11] == want[0][11], f"{name}: timestamp"
        assert len(out[1]) == len(want[1]) == len(SENDERS[name])
        for i, (tx_out, tx_in, (tx_type, sender)) in enumerate(zip(out[1], want[1], SENDERS[name])):
            type_out, fields_out = tx_fields(tx_out)
            type_in, fields_in = tx_fields(tx_in)
            assert type_out == type_in == tx_type, f"{name} tx {i}"
            assert fields_out[:-3] == fields_in[:-3], f"{name} tx {i}: signed fields"
            assert int.from_bytes(fields_out[-2], "big") == int(sender, 16), f"{name} tx {i}: sender in R"


def test_inspect_lists_blocks_and_senders(blocks: Dict[str, bytes]) -> None:
    blobs = fill_blobs([blocks[f] for f in ROUND_TRIP])
    with Expander([DICT]) as e:
        docs = [e.inspect(blob) for blob in blobs]
        with pytest.raises(BlobcodecError) as err:
            e.inspect(blobs[0][:-1])
        with pytest.raises(BlobcodecError) as want:
            e.decompress(blobs[0][:-1])
        assert str(err.value) == str(want.value) == "invalid data length; expected multiple of 32"
    assert all(d["version"] == 1 and d["packedSize"] == len(b) for d, b in zip(docs, blobs))
    listed = [b for d in docs for b in d["blocks"]]
    assert len(listed) == len(ROUND_TRIP)
    for name, block in zip(ROUND_TRIP, listed):
        assert block["transactions"] == len(block["txs"])
        assert [(t["type"], t["sender"]) for t in block["txs"]] == SENDERS[name], name


def test_two_threads_two_squeezers(blocks: Dict[str, bytes]) -> None:
    """ctypes lets go of the GIL during each call, so two Squeezers really run at once."""
    from concurrent.futures import ThreadPoolExecutor

    todo = [blocks[f] for f in ROUND_TRIP]
    want = fill_blobs(todo)
    with ThreadPoolExecutor(2) as pool:
        got = list(pool.map(fill_blobs, [todo, todo]))
    assert got == [want, want]


def test_recovery_threads_make_the_same_blobs(blocks: Dict[str, bytes]) -> None:
    todo = [blocks[f] for f in ROUND_TRIP]
    assert fill_blobs(todo, threads=4) == fill_blobs(todo)
    with Squeezer(DICT) as s:
        for n in (0, 65):
            with pytest.raises(BlobcodecError, match=f"recovery threads must be between 1 and 64, got {n}"):
                s.set_recovery_threads(n)


def test_blob_full_is_false_and_leaves_the_blob(blocks: Dict[str, bytes]) -> None:
    small, big = blocks["14764013.rlp"], blocks["17034870.rlp"]
    with Squeezer(DICT, limit=4096) as s:
        assert s.can_write(small) and len(s) == 0
        assert s.write(small)
        before = (len(s), s.blob())
        assert not s.can_write(big)
        assert not s.write(big)
        assert (len(s), s.blob()) == before
        s.reset()
        assert len(s) == 0
    with Squeezer(DICT) as s:
        # A block that fits no blob of the limit raises: "full" would loop forever.
        with pytest.raises(BlobcodecError, match=r"^block does not fit an empty blob: it needs \d+ bytes packed, the limit is 131072$"):
            s.write(blocks[TOO_BIG])
        assert len(s) == 0


@pytest.mark.parametrize(
    "block, text",
    [
        (b"", "when decoding input RLP block: EOF"),
        (b"\xc3\x01\x02", "when decoding input RLP block: rlp: value size exceeds available input length"),
        (
            (MAINNET / WITH_BLOB_TXS[0]).read_bytes(),
            "when re-encoding block for compression: could not encode transaction #139: "
            "sender address recovery failed: tx.chainID=1,",
        ),
    ],
    ids=["empty", "not-a-block", "blob-transaction"],
)
def test_write_error_raises_the_library_text(blocks: Dict[str, bytes], block: bytes, text: str) -> None:
    """A block that cannot be carried raises; the blob stays as it was and usable."""
    with Squeezer(DICT) as s:
        assert s.write(blocks["15537393.rlp"])
        before = s.blob()
        with pytest.raises(BlobcodecError) as err:
            s.write(block)
        assert str(err.value).startswith(text)
        with pytest.raises(BlobcodecError):
            s.can_write(block)
        assert s.blob() == before, "a failed write leaves the blob"
        assert s.write(blocks["14764013.rlp"]), "usable after an error"


def test_estimates(blocks: Dict[str, bytes]) -> None:
    block = blocks["15537394.rlp"]
    tx_bytes = first_tx(block)
    with Squeezer(DICT) as s:
        worst = s.worst_compressed_block_size(block)
        assert s.write(block)
        assert 0 < len(s) <= worst + 64
        assert 0 < s.worst_compressed_tx_size(tx_bytes) < len(tx_bytes)
        assert s.raw_compressed_size(block) > 0
        assert s.raw_compressed_size(b"\x00" * 10000) < 200
        with pytest.raises(BlobcodecError):
            s.worst_compressed_block_size(b"\x01\x02")
        with pytest.raises(BlobcodecError):
            s.worst_compressed_tx_size(b"\xc1")


def test_wrong_dictionary(blocks: Dict[str, bytes]) -> None:
    (blob,) = fill_blobs([blocks["15537393.rlp"]])
    other = bytes(reversed(DICT.read_bytes()))
    for dictionaries in ([], [other]):
        with Expander(dictionaries) as e, pytest.raises(BlobcodecError) as err:
            e.decompress(blob)
        assert str(err.value) == (
            "dictionary not found: blob v1 needs the dictionary with checksum "
            "036ced5403eea344ee6e3b2dc78f3555a71c9a1848dc693449d453252ccc692a"
        )
    with Expander([other]) as e:
        e.add_dictionary(DICT.read_bytes())
        assert len(e.decompress(blob)) == 1


@pytest.mark.parametrize(
    "dictionary, limit, text",
    [
        (DICT, 0, "blob limit 0 is too small: the smallest blob that can hold a block takes 64 bytes"),
        (b"\x00" * (4 * 1024 * 1024 + 1), 131072, "dict size must be <= 4194304"),
    ],
    ids=["limit", "dictionary-size"],
)
def test_constructor_error_is_the_library_text(dictionary: object, limit: int, text: str) -> None:
    with pytest.raises(BlobcodecError) as err:
        Squeezer(dictionary, limit)  # type: ignore[arg-type]
    assert str(err.value) == text


def test_bad_dictionary_and_blob() -> None:
    with pytest.raises(BlobcodecError) as err:
        Squeezer("/nonexistent/dict.bin")
    assert "/nonexistent/dict.bin" in str(err.value)
    with pytest.raises(BlobcodecError) as err:
        Expander(["/nonexistent/dict.bin"])
    assert "/nonexistent/dict.bin" in str(err.value)
    with Expander([DICT]) as e:
        for blob in (b"", b"\x3f\xff\xc0" + b"\x00" * 61, b"\x00" * 100):
            with pytest.raises(BlobcodecError):
                e.decompress(blob)


@pytest.mark.parametrize("kind", [bytes, bytearray, memoryview])
def test_bytes_like_inputs(blocks: Dict[str, bytes], kind: type) -> None:
    block = blocks["14764013.rlp"]
    with Squeezer(kind(DICT.read_bytes())) as s:
        assert s.can_write(kind(block))
        assert s.write(kind(block))
        assert s.worst_compressed_block_size(kind(block)) > 0
        assert s.raw_compressed_size(kind(block)) > 0
        blob = s.blob()
    assert blob == fill_blobs([block])[0], "dictionary bytes make the blob the file makes"
    with Expander([kind(DICT.read_bytes())]) as e:
        e.add_dictionary(kind(DICT.read_bytes()))
        (got,) = e.decompress(kind(blob))
    assert rlp_decode(got)[0][11] == rlp_decode(block)[0][11]
    assert [bytes(b) for b in iter_blocks(kind(block + block))] == [block, block]


def test_non_bytes_inputs_are_type_errors(blocks: Dict[str, bytes]) -> None:
    with Squeezer(DICT) as s:
        for bad in ("text", 5, None, [1, 2]):
            with pytest.raises(TypeError):
                s.write(bad)  # type: ignore[arg-type]
    with pytest.raises(TypeError):
        Expander(str(DICT))  # type: ignore[arg-type]
    with pytest.raises(TypeError):
        Squeezer(DICT, limit="131072")  # type: ignore[arg-type]


def test_arguments_c_would_misread() -> None:
    """A NUL in a path would make C open another file; a limit past 64 bits would wrap."""
    with pytest.raises(ValueError, match="NUL"):
        Squeezer(str(DICT) + "\0.other")
    with pytest.raises(ValueError, match="NUL"):
        Expander([str(DICT) + "\0.other"])
    with pytest.raises(OverflowError):
        Squeezer(DICT, limit=2**63 + 131072)


def test_closed_and_context_manager(blocks: Dict[str, bytes]) -> None:
    s = Squeezer(DICT)
    with s:
        assert s.write(blocks["15537393.rlp"])
    s.close()
    with pytest.raises(BlobcodecError, match="squeezer is closed"):
        s.write(blocks["15537393.rlp"])
    with pytest.raises(BlobcodecError, match="squeezer is closed"):
        len(s)
    e = Expander()
    e.close()
    with pytest.raises(BlobcodecError, match="expander is closed"):
        e.decompress(b"")


def test_iter_blocks(tmp_path: "os.PathLike[str]", blocks: Dict[str, bytes]) -> None:
    names = PLAIN[:3]
    joined = b"".join(blocks[n] for n in names)
    path = os.path.join(str(tmp_path), "blocks.rlp")
    with open(path, "wb") as f:
        f.write(joined)
    assert list(iter_blocks(path)) == [blocks[n] for n in names]
    assert list(iter_blocks(b"")) == []
    with pytest.raises(BlobcodecError, match="needs"):
        list(iter_blocks(joined[:-1]))
    with pytest.raises(BlobcodecError, match="not a list"):
        list(iter_blocks(b"\x82ab"))


def test_library_search_order(monkeypatch: pytest.MonkeyPatch, tmp_path: "os.PathLike[str]") -> None:
    monkeypatch.setenv(_native.LIB_DIR_ENV, os.pathsep.join([str(tmp_path), "", "/opt/x"]))
    paths = [p for p, _ in _native._candidates("squeezer")]
    pkg = os.path.dirname(os.path.abspath(blobcodec.__file__))
    dirs = [os.path.dirname(p) for p in paths if os.path.dirname(p)]
    assert dirs[0] == pkg and str(tmp_path) in dirs and "/opt/x" in dirs
    assert dirs.index(pkg) < dirs.index(str(tmp_path)) < dirs.index("/opt/x")
    assert all(os.path.isabs(d) for d in dirs), "nothing relative to the working directory"
    with pytest.raises(BlobcodecError) as err:
        _native.load("nosuchlib")
    assert os.path.join(str(tmp_path), _native._file_names("nosuchlib")[0]) in str(err.value)
    assert _native.LIB_DIR_ENV in str(err.value)


def test_versions() -> None:
    assert Squeezer.library_version() == Expander.library_version() == blobcodec.__version__


def test_readme_example(monkeypatch: pytest.MonkeyPatch, capsys: pytest.CaptureFixture[str]) -> None:
    """The "From Python" example of the README, run from the repository's root."""
    monkeypatch.chdir(FIXTURES.parents[1])
    # README: From Python
    from blobcodec import Expander, Squeezer, iter_blocks

    with Squeezer("tests/fixtures/dict/dict.bin", limit=131072) as squeezer:
        for path in ["tests/fixtures/mainnet/14764013.rlp", "tests/fixtures/mainnet/15537394.rlp"]:
            for block in iter_blocks(path):
                if not squeezer.write(block):
                    raise SystemExit("blob full: take squeezer.blob(), then reset() and write the block again")
        blob = squeezer.blob()

    with Expander(["tests/fixtures/dict/dict.bin"]) as expander:
        blocks = expander.decompress(blob)
    print(f"{len(blocks)} blocks in a blob of {len(blob)} bytes")
    # README end
    assert capsys.readouterr().out == "2 blocks in a blob of 11584 bytes\n"


def test_readme_shows_the_example() -> None:
    """The README's "From Python" snippet is the body of test_readme_example, word for word."""
    import inspect
    import re
    import textwrap

    source = inspect.getsource(test_readme_example)
    body = source.split("# README: From Python\n", 1)[1].split("    # README end", 1)[0]
    readme = (FIXTURES.parents[1] / "README.md").read_text()
    snippet = re.search(r"## From Python\n.*?```python\n(.*?)```", readme, re.S)
    assert snippet is not None
    assert snippet.group(1) == textwrap.dedent(body)
