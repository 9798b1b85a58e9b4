# SPDX-License-Identifier: Apache-2.0
"""The package's version, which is the libraries' (their SONAME carries its major)."""

__version__ = "0.2.0"
