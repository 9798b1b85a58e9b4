# SPDX-License-Identifier: Apache-2.0
"""The one exception type of the package."""

from __future__ import annotations


class BlobcodecError(Exception):
    """A failure reported by libsqueezer or libexpander, or by this package.

    ``str(error)`` is the library's error text, unchanged.
    """
