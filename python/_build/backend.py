# SPDX-License-Identifier: Apache-2.0
"""A minimal PEP 517 build backend for the pure-Python blobcodec package.

It needs only the standard library, so ``pip install ./python`` works with no
package index. The wheel holds the ``blobcodec`` package and its metadata,
taken from the [project] table of pyproject.toml.
"""

from __future__ import annotations

import base64
import hashlib
import io
import os
import re
import tarfile
import zipfile
from typing import Dict, List, Optional, Tuple

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PACKAGE = "blobcodec"


def _project() -> Dict[str, str]:
    """The simple string keys of the [project] table of pyproject.toml."""
    with open(os.path.join(ROOT, "pyproject.toml"), encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"^\[project\]\n(.*?)(?=^\[|\Z)", text, re.M | re.S)
    if not m:
        raise RuntimeError("pyproject.toml has no [project] table")
    return dict(re.findall(r'^([A-Za-z-]+) = "([^"]*)"$', m.group(1), re.M))


def _metadata() -> str:
    p = _project()
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {p['name']}",
        f"Version: {p['version']}",
        f"Summary: {p.get('description', '')}",
        f"Requires-Python: {p.get('requires-python', '>=3.8')}",
    ]
    readme = os.path.join(ROOT, p.get("readme", "README.md"))
    body = ""
    if os.path.exists(readme):
        lines.append("Description-Content-Type: text/markdown")
        with open(readme, encoding="utf-8") as f:
            body = f.read()
    return "\n".join(lines) + "\n\n" + body


def _dist_name() -> Tuple[str, str]:
    p = _project()
    return p["name"].replace("-", "_"), p["version"]


def _package_files() -> List[Tuple[str, str]]:
    """(path in the archive, path on disk) of every file of the package."""
    out = []
    base = os.path.join(ROOT, PACKAGE)
    for dirpath, dirnames, filenames in os.walk(base):
        dirnames[:] = sorted(d for d in dirnames if d != "__pycache__")
        for name in sorted(filenames):
            if name.endswith((".py", ".typed")):
                disk = os.path.join(dirpath, name)
                out.append((os.path.relpath(disk, ROOT).replace(os.sep, "/"), disk))
    return out


def _record_line(path: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{path},sha256={digest},{len(data)}"


def _dist_info_files(tag: str) -> Dict[str, bytes]:
    name, version = _dist_name()
    return {
        f"{name}-{version}.dist-info/METADATA": _metadata().encode(),
        f"{name}-{version}.dist-info/WHEEL": (
            f"Wheel-Version: 1.0\nGenerator: blobcodec-backend\nRoot-Is-Purelib: true\nTag: {tag}\n"
        ).encode(),
    }


def _write_wheel(wheel_directory: str, files: Dict[str, bytes]) -> str:
    name, version = _dist_name()
    tag = "py3-none-any"
    files = dict(files)
    files.update(_dist_info_files(tag))
    record = f"{name}-{version}.dist-info/RECORD"
    lines = [_record_line(p, d) for p, d in files.items()] + [f"{record},,"]
    files[record] = ("\n".join(lines) + "\n").encode()
    wheel = f"{name}-{version}-{tag}.whl"
    with zipfile.ZipFile(os.path.join(wheel_directory, wheel), "w", zipfile.ZIP_DEFLATED) as z:
        for path, data in files.items():
            z.writestr(path, data)
    return wheel


def get_requires_for_build_wheel(config_settings: Optional[dict] = None) -> List[str]:
    return []


def get_requires_for_build_sdist(config_settings: Optional[dict] = None) -> List[str]:
    return []


def get_requires_for_build_editable(config_settings: Optional[dict] = None) -> List[str]:
    return []


def build_wheel(
    wheel_directory: str, config_settings: Optional[dict] = None, metadata_directory: Optional[str] = None
) -> str:
    files = {}
    for arc, disk in _package_files():
        with open(disk, "rb") as f:
            files[arc] = f.read()
    return _write_wheel(wheel_directory, files)


def build_editable(
    wheel_directory: str, config_settings: Optional[dict] = None, metadata_directory: Optional[str] = None
) -> str:
    name, _ = _dist_name()
    return _write_wheel(wheel_directory, {f"{name}.pth": (ROOT + "\n").encode()})


def build_sdist(sdist_directory: str, config_settings: Optional[dict] = None) -> str:
    name, version = _dist_name()
    top = f"{name}-{version}"
    extra = ["pyproject.toml", "README.md", "_build/backend.py"]
    members = [(arc, disk) for arc, disk in _package_files()]
    members += [(e, os.path.join(ROOT, e)) for e in extra if os.path.exists(os.path.join(ROOT, e))]
    sdist = f"{top}.tar.gz"
    with tarfile.open(os.path.join(sdist_directory, sdist), "w:gz", format=tarfile.PAX_FORMAT) as t:
        for arc, disk in members:
            t.add(disk, arcname=f"{top}/{arc}")
        info = tarfile.TarInfo(f"{top}/PKG-INFO")
        meta = _metadata().encode()
        info.size = len(meta)
        t.addfile(info, io.BytesIO(meta))
    return sdist
