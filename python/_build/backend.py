# SPDX-License-Identifier: Apache-2.0
"""A minimal PEP 517 build backend for the blobcodec package.

It needs only the standard library, so ``pip install ./python`` works with no
package index and no build isolation to fill. The wheel holds the
``blobcodec`` package, its metadata (the [project] table of pyproject.toml),
and libsqueezer and libexpander, each under its SONAME (read from the ELF
dynamic section; on macOS the versioned link's name) beside the package,
where the package looks first. A generated ``blobcodec/_libs.py`` records
those names.

The libraries come from a CMake build tree: the one named by the
environment variable BLOBCODEC_BUILD_DIR (the two targets are built there
if they are not yet), or else a private one under python/build/cmake,
configured from the source tree around this directory (the project root)
with the tools, tests and benchmarks off, and built for the two targets.
"""

from __future__ import annotations

import base64
import glob
import hashlib
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import sysconfig
import tarfile
import zipfile
from typing import Dict, List, Optional, Tuple

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PACKAGE = "blobcodec"
LIBRARIES = ("squeezer", "expander")
BUILD_DIR_ENV = "BLOBCODEC_BUILD_DIR"


def _soname(path: str) -> Optional[str]:
    """DT_SONAME of an ELF shared library (64- or 32-bit, either byte order)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF":
        return None
    wide, order = data[4] == 2, "<" if data[5] == 1 else ">"
    if wide:
        shoff, = struct.unpack_from(order + "Q", data, 0x28)
        shentsize, shnum = struct.unpack_from(order + "HH", data, 0x3A)
    else:
        shoff, = struct.unpack_from(order + "I", data, 0x20)
        shentsize, shnum = struct.unpack_from(order + "HH", data, 0x2E)
    sections = []
    for i in range(shnum):
        at = shoff + i * shentsize
        if wide:
            _, kind, _, _, off, size, link, _, _, entsize = struct.unpack_from(order + "IIQQQQIIQQ", data, at)
        else:
            _, kind, _, _, off, size, link, _, _, entsize = struct.unpack_from(order + "IIIIIIIIII", data, at)
        sections.append((kind, off, size, link, entsize))
    for kind, off, size, link, entsize in sections:
        if kind != 6 or not entsize:  # SHT_DYNAMIC
            continue
        strtab = sections[link][1]
        for at in range(off, off + size, entsize):
            tag, val = struct.unpack_from(order + ("qQ" if wide else "iI"), data, at)
            if tag == 14:  # DT_SONAME
                end = data.index(b"\0", strtab + val)
                return data[strtab + val : end].decode()
            if tag == 0:
                break
    return None


def _library_file(build: str, name: str) -> Tuple[str, str]:
    """(the built library file, the name it is bundled under) in a build tree."""
    if sys.platform == "darwin":
        found = sorted(glob.glob(os.path.join(build, "src", f"lib{name}", f"lib{name}.*.dylib")), key=len)
        if not found:
            raise RuntimeError(f"lib{name} is not built in {build}")
        return os.path.realpath(found[0]), os.path.basename(found[0])
    link = os.path.join(build, "src", f"lib{name}", f"lib{name}.so")
    if not os.path.exists(link):
        raise RuntimeError(f"lib{name} is not built in {build}")
    real = os.path.realpath(link)
    return real, _soname(real) or os.path.basename(real)


def _cmake_build(build: str, configure: bool) -> None:
    cmake = shutil.which("cmake")
    if cmake is None:
        raise RuntimeError("cmake not found: run scripts/install-deps, or name a build tree in " + BUILD_DIR_ENV)
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
    if configure:
        source = os.path.dirname(ROOT)
        if not os.path.exists(os.path.join(source, "CMakeLists.txt")):
            raise RuntimeError(
                f"{source} is not the blobcodec source tree: build the libraries and name the build tree in "
                + BUILD_DIR_ENV
            )
        args = [cmake, "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=Release"]
        args += ["-DBLOB_TESTS=OFF", "-DBLOB_BENCH=OFF", "-DBLOB_TOOLS=OFF", "-DBLOB_FUZZ=OFF"]
        if shutil.which("ninja"):
            args += ["-G", "Ninja"]
        subprocess.run(args, check=True, stdout=sys.stderr)
    subprocess.run([cmake, "--build", build, "-j", jobs, "--target", *LIBRARIES], check=True, stdout=sys.stderr)


def _libraries() -> Dict[str, Tuple[str, str]]:
    """Per library: (file to bundle, name in the wheel)."""
    build = os.environ.get(BUILD_DIR_ENV)
    if build:
        build = os.path.abspath(build)
        _cmake_build(build, configure=not os.path.exists(os.path.join(build, "CMakeCache.txt")))
    else:
        build = os.path.join(ROOT, "build", "cmake")
        _cmake_build(build, configure=not os.path.exists(os.path.join(build, "CMakeCache.txt")))
    return {name: _library_file(build, name) for name in LIBRARIES}


def _platform_tag() -> str:
    return re.sub(r"[^A-Za-z0-9]", "_", sysconfig.get_platform())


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


def _dist_info_files(tag: str, purelib: bool) -> Dict[str, bytes]:
    name, version = _dist_name()
    return {
        f"{name}-{version}.dist-info/METADATA": _metadata().encode(),
        f"{name}-{version}.dist-info/WHEEL": (
            "Wheel-Version: 1.0\nGenerator: blobcodec-backend\n"
            f"Root-Is-Purelib: {'true' if purelib else 'false'}\nTag: {tag}\n"
        ).encode(),
    }


def _write_wheel(wheel_directory: str, files: Dict[str, bytes], tag: str = "py3-none-any") -> str:
    name, version = _dist_name()
    files = dict(files)
    files.update(_dist_info_files(tag, tag.endswith("-any")))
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
        if arc == f"{PACKAGE}/_libs.py":
            continue
        with open(disk, "rb") as f:
            files[arc] = f.read()
    bundled = {}
    for lib, (disk, soname) in _libraries().items():
        with open(disk, "rb") as f:
            files[f"{PACKAGE}/{soname}"] = f.read()
        bundled[lib] = soname
    files[f"{PACKAGE}/_libs.py"] = (
        "# Generated by the build backend: the libraries bundled beside the package, by SONAME.\n"
        f"BUNDLED = {bundled!r}\n"
    ).encode()
    return _write_wheel(wheel_directory, files, f"py3-none-{_platform_tag()}")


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
