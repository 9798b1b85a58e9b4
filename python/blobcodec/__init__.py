# SPDX-License-Identifier: Apache-2.0
"""Ethereum blocks into blobs and back, over libsqueezer and libexpander.

>>> from blobcodec import Squeezer, Expander, iter_blocks
>>> with Squeezer("dict.bin", limit=131072) as s:      # doctest: +SKIP
...     for block in iter_blocks("blocks.rlp"):
...         if not s.write(block):
...             break                                 # full: take s.blob()
...     blob = s.blob()
>>> Expander(["dict.bin"]).decompress(blob)           # doctest: +SKIP
[b'\\xf9...', ...]

The libraries are found next to this package, then in ``BLOBCODEC_LIB_DIR``,
then through the system loader.
"""

from ._version import __version__
from .errors import BlobcodecError, DictionaryFileNotFoundError, ErrorCode
from .expander import Expander
from .rlp import iter_blocks
from .squeezer import DEFAULT_LIMIT, Squeezer, fill_blobs
from .units import EIP4844_BLOB_SIZE, join_unit, split_unit

__all__ = [
    "BlobcodecError",
    "DEFAULT_LIMIT",
    "DictionaryFileNotFoundError",
    "EIP4844_BLOB_SIZE",
    "ErrorCode",
    "Expander",
    "Squeezer",
    "fill_blobs",
    "iter_blocks",
    "join_unit",
    "split_unit",
    "__version__",
]
