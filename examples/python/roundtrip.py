# SPDX-License-Identifier: Apache-2.0
"""Fills one blob from RLP block files with the blobcodec package, reads it back
and checks that every block came back.

    python3 roundtrip.py DICT BLOCKS.rlp...
"""

from __future__ import annotations

import sys
from typing import List

from blobcodec import BlobcodecError, Expander, Squeezer, iter_blocks


def main(argv: List[str]) -> int:
    if len(argv) < 3:
        print(f"usage: {argv[0]} DICT BLOCKS.rlp...", file=sys.stderr)
        return 2
    dict_path, files = argv[1], argv[2:]
    try:
        written = 0
        blocks = (block for path in files for block in iter_blocks(path))
        with Squeezer(dict_path) as squeezer:
            for block in blocks:
                if not squeezer.write(block):
                    print("blob full", file=sys.stderr)
                    break
                written += 1
            blob = squeezer.blob()
        print(f"blob: {written} blocks in {len(blob)} bytes")
        with Expander([dict_path]) as expander:
            back = expander.decompress(blob)
    except BlobcodecError as e:
        print(f"error: {e}", file=sys.stderr)
        return 1
    print(f"read back: {len(back)} blocks")
    return 0 if len(back) == written else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
