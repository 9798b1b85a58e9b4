# SPDX-License-Identifier: Apache-2.0
"""Loading libsqueezer and libexpander and declaring their context functions.

Each library is looked for, in this order:

1. next to this package (the copies ``pip install`` bundled into the wheel,
   under their SONAME);
2. in the directories named by ``BLOBCODEC_LIB_DIR`` (one directory, or several
   separated by ``os.pathsep``);
3. through the system loader (on Linux, ``dlopen`` of the bare library name: the
   ``LD_LIBRARY_PATH``, the loader cache and the default directories; on macOS,
   the absolute directories of ``DYLD_LIBRARY_PATH`` and the usual Homebrew and
   system library directories).

The current working directory is never searched unless the caller names it.
When no candidate loads, :class:`~blobcodec.BlobcodecError` lists every path
tried and why it failed.
"""

from __future__ import annotations

import ctypes
import glob
import os
import stat
import sys
import threading
from ctypes import POINTER, c_char, c_char_p, c_int, c_int64, c_size_t, c_void_p
from typing import Dict, List, Tuple

from ._version import __version__
from .errors import BlobcodecError, ErrorCode, library_error

try:  # written into the wheel by the build backend: {"squeezer": "libsqueezer.so.0", ...}
    from ._libs import BUNDLED  # type: ignore[import-not-found]
except ImportError:
    BUNDLED: Dict[str, str] = {}

LIB_DIR_ENV = "BLOBCODEC_LIB_DIR"

_PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))
_MACOS_SYSTEM_DIRS = ("/opt/homebrew/lib", "/usr/local/lib", "/usr/lib")

_lock = threading.Lock()
_loaded: Dict[str, ctypes.CDLL] = {}


def _file_names(name: str) -> List[str]:
    """File names of library ``name`` on this platform for the system loader:
    its SONAME (the major version is the package's), then the development link."""
    major = __version__.split(".")[0]
    if sys.platform == "darwin":
        return [f"lib{name}.{major}.dylib", f"lib{name}.dylib"]
    return [f"lib{name}.so.{major}", f"lib{name}.so"]


def _in_dir(directory: str, name: str) -> List[str]:
    """The files of library ``name`` in ``directory``: a wheel's bundled copy
    under the name it recorded (its SONAME), else whatever versions are there,
    shortest name (the SONAME link) first."""
    if directory == _PACKAGE_DIR and name in BUNDLED:
        return [os.path.join(directory, BUNDLED[name])]
    pattern = f"lib{name}.*dylib" if sys.platform == "darwin" else f"lib{name}.so*"
    found = sorted(glob.glob(os.path.join(glob.escape(directory), pattern)), key=lambda p: (len(p), p))
    return found or [os.path.join(directory, f) for f in _file_names(name)]


def _candidates(name: str) -> List[Tuple[str, bool]]:
    """Every place to try for library ``name``: (path or bare name, is_system)."""
    files = _file_names(name)
    dirs = [_PACKAGE_DIR]
    dirs += [d for d in os.environ.get(LIB_DIR_ENV, "").split(os.pathsep) if d]
    out = [(path, False) for d in dirs for path in _in_dir(d, name)]
    if sys.platform == "darwin":
        # dyld searches the working directory for a bare name, so only
        # absolute directories are tried here.
        sys_dirs = [d for d in os.environ.get("DYLD_LIBRARY_PATH", "").split(":") if os.path.isabs(d)]
        sys_dirs += _MACOS_SYSTEM_DIRS
        out += [(os.path.join(d, f), True) for d in sys_dirs for f in files]
    else:
        out += [(f, True) for f in files]
    return out


def load(name: str) -> ctypes.CDLL:
    """Loads library ``name`` ("squeezer" or "expander") once and declares its functions."""
    with _lock:
        lib = _loaded.get(name)
        if lib is not None:
            return lib
        tried: List[str] = []
        for path, is_system in _candidates(name):
            if not is_system and not os.path.exists(path):
                tried.append(f"{path} (no such file)")
                continue
            try:
                # RTLD_LOCAL: both libraries also export unprefixed functions
                # of the same names, which must not be merged.
                lib = ctypes.CDLL(path, mode=os.RTLD_LOCAL)
            except OSError as e:
                where = f"{path} (system loader)" if is_system else path
                tried.append(f"{where}: {e}")
                continue
            try:
                _DECLARE[name](lib)
            except AttributeError as e:
                tried.append(f"{path}: not a lib{name} with the context functions ({e})")
                continue
            _loaded[name] = lib
            return lib
        raise BlobcodecError(
            f"cannot load lib{name}; set {LIB_DIR_ENV} to the directory that holds it. Tried:\n  "
            + "\n  ".join(tried)
        )


def _fn(lib: ctypes.CDLL, name: str, restype: object, *argtypes: object) -> None:
    f = getattr(lib, name)
    f.restype = restype
    f.argtypes = list(argtypes)


# squeezer_warning_fn: (user, text).
WarningFn = ctypes.CFUNCTYPE(None, c_void_p, c_char_p)

# Input buffers are passed as c_char_p (bytes objects go in without a copy);
# output buffers are ctypes char arrays, accepted for the same parameter type.
_ErrOut = POINTER(POINTER(c_char))


def _declare_squeezer(lib: ctypes.CDLL) -> None:
    ctx = c_void_p
    _fn(lib, "squeezer_version", c_char_p)
    _fn(lib, "squeezer_new", ctx, c_int64, c_char_p, _ErrOut)
    _fn(lib, "squeezer_new_from_dictionary", ctx, c_int64, c_char_p, c_size_t, _ErrOut)
    _fn(lib, "squeezer_new_with_code", ctx, c_int64, c_char_p, _ErrOut, POINTER(c_int))
    _fn(lib, "squeezer_new_from_dictionary_with_code", ctx, c_int64, c_char_p, c_size_t, _ErrOut, POINTER(c_int))
    _fn(lib, "squeezer_free", None, ctx)
    _fn(lib, "squeezer_string_free", None, POINTER(c_char))
    _fn(lib, "squeezer_write", c_int, ctx, c_char_p, c_size_t)
    _fn(lib, "squeezer_can_write", c_int, ctx, c_char_p, c_size_t)
    _fn(lib, "squeezer_reset", c_int, ctx)
    _fn(lib, "squeezer_set_recovery_threads", c_int, ctx, c_int)
    _fn(lib, "squeezer_start_new_batch", c_int, ctx)
    _fn(lib, "squeezer_len", c_int64, ctx)
    _fn(lib, "squeezer_bytes", c_int, ctx, c_char_p, c_size_t)
    _fn(lib, "squeezer_worst_compressed_block_size", c_int64, ctx, c_char_p, c_size_t)
    _fn(lib, "squeezer_worst_compressed_tx_size", c_int64, ctx, c_char_p, c_size_t)
    _fn(lib, "squeezer_raw_compressed_size", c_int64, ctx, c_char_p, c_size_t)
    _fn(lib, "squeezer_last_error", c_char_p, ctx)
    _fn(lib, "squeezer_last_error_code", c_int, ctx)
    _fn(lib, "squeezer_set_warning_sink", c_int, ctx, WarningFn, c_void_p)
    _fn(lib, "squeezer_drop_blob_txs", c_int64, ctx, c_char_p, c_size_t, c_char_p, c_size_t, c_void_p)
    _fn(lib, "squeezer_split_unit", c_int64, c_char_p, c_size_t, c_int, c_char_p, c_size_t, _ErrOut, POINTER(c_int))


def _declare_expander(lib: ctypes.CDLL) -> None:
    ctx = c_void_p
    _fn(lib, "expander_version", c_char_p)
    _fn(lib, "expander_new", ctx)
    _fn(lib, "expander_free", None, ctx)
    _fn(lib, "expander_load_dictionaries", c_int, ctx, c_char_p)
    _fn(lib, "expander_add_dictionary", c_int, ctx, c_char_p, c_size_t)
    _fn(lib, "expander_decompress", c_int64, ctx, c_char_p, c_size_t, c_char_p, c_size_t)
    _fn(lib, "expander_last_error", c_char_p, ctx)
    _fn(lib, "expander_last_error_code", c_int, ctx)
    _fn(lib, "expander_inspect", c_void_p, ctx, c_char_p, c_size_t)
    _fn(lib, "expander_string_free", None, c_void_p)
    _fn(lib, "expander_join_unit", c_int64, c_char_p, c_size_t, c_char_p, c_size_t, _ErrOut, POINTER(c_int))


_DECLARE = {"squeezer": _declare_squeezer, "expander": _declare_expander}


def text(raw: "bytes | None", fallback: str) -> str:
    """A library error text as str (``fallback`` when the library gave none)."""
    if not raw:
        return fallback
    return raw.decode("utf-8", errors="replace")


def c_path(path: "str | os.PathLike[str]") -> bytes:
    """``path`` as the NUL-terminated bytes a C function takes.

    A path with a NUL byte is refused: C would read only the part before it
    and open a different file.
    """
    raw = os.fsencode(path)
    if b"\0" in raw:
        raise ValueError(f"path contains a NUL byte: {raw!r}")
    return raw


def as_bytes(data: object, what: str) -> bytes:
    """``data`` (bytes, bytearray, memoryview or any buffer) as bytes.

    Integers and strings are refused, so that ``bytes(5)`` or a text never
    passes for binary data by accident.
    """
    if isinstance(data, bytes):
        return data
    if isinstance(data, str):
        raise TypeError(f"{what} must be a bytes-like object, not str")
    try:
        view = memoryview(data)  # type: ignore[arg-type]
    except TypeError:
        raise TypeError(f"{what} must be a bytes-like object, not {type(data).__name__}") from None
    with view:
        return view.tobytes()


_KINDS = (
    (stat.S_ISFIFO, "a FIFO"),
    (stat.S_ISCHR, "a character device"),
    (stat.S_ISBLK, "a block device"),
    (stat.S_ISSOCK, "a socket"),
)


def read_dictionary_file(path: "str | os.PathLike[str]") -> bytes:
    """The bytes of the dictionary file at ``path``, read as the library reads
    one: opened without blocking (a FIFO with no writer does not hang the
    open) and refused, with the library's texts, unless it is a regular file."""
    name = os.fsdecode(path)
    try:
        fd = os.open(path, os.O_RDONLY | getattr(os, "O_NONBLOCK", 0) | getattr(os, "O_CLOEXEC", 0))
    except FileNotFoundError:
        raise library_error(f"open {name}: no such file or directory", ErrorCode.DICTIONARY) from None
    except OSError as e:
        raise BlobcodecError(f"open {name}: {e.strerror}", ErrorCode.DICTIONARY) from None
    with os.fdopen(fd, "rb") as f:
        mode = os.fstat(fd).st_mode
        for test, kind in _KINDS:
            if test(mode):
                raise BlobcodecError(f"open {name}: {kind}, not a regular file", ErrorCode.DICTIONARY)
        if stat.S_ISDIR(mode):
            raise BlobcodecError(f"read {name}: is a directory", ErrorCode.DICTIONARY)
        os.set_blocking(fd, True)
        return f.read()
