"""The package's build backend (PEP 517, PEP 660): standard library only, so that pip builds
qmusb with any Python 3.9 or later, offline, with no setuptools or wheel.

    python3 -m pip install bindings/python

It writes the wheel (and the sdist) straight from qmusb/ with zipfile and tarfile, into the
folder pip gives it; it never writes into the source tree, so an install leaves nothing there,
whether it works or fails. The installed copy records where the library was when it was
installed, so that it finds it from any folder afterwards: the module qmusb/_origin.py, written
into the wheel only, holds QMUSB_LIBRARY when that is set during the install, otherwise this
checkout's build tree, build/bin/libqmusb.so.1 (tools/build.sh puts it there). The Debian
package python3-qmusb copies qmusb/ as it stands and has no record: it uses the system's
library.
"""

import base64
import hashlib
import io
import os
import re
import sys
import tarfile
import zipfile
from importlib.util import cache_from_source
from pathlib import Path

SOURCE = Path(__file__).resolve().parent
PACKAGE = "qmusb"
SONAME = "libqmusb.so.1"
# bindings/python/qmusb_backend.py -> <checkout>/build/bin/libqmusb.so.1
CHECKOUT_LIBRARY = SOURCE.parents[1] / "build" / "bin" / SONAME

SUMMARY = "Commands for the QM520-USB positioning controller, over libqmusb.so.1"
REQUIRES_PYTHON = ">=3.9"
LICENSE = "Proprietary"
CLASSIFIERS = (
    "Operating System :: POSIX :: Linux",
    "Programming Language :: Python :: 3",
    "Topic :: System :: Hardware :: Hardware Drivers",
)
# The files of an sdist besides the package's own.
SDIST_FILES = ("pyproject.toml", "qmusb_backend.py", "README.md")
# Zip and tar entries get one fixed time, so that the same source gives the same archive.
FIXED_TIME = (1980, 1, 1, 0, 0, 0)


def _forget_own_bytecode():
    """Importing this module wrote its byte code into the source tree's __pycache__; the
    module is in memory now, so that file goes again (an install leaves nothing behind)."""
    if sys.dont_write_bytecode:
        return
    try:
        cached = Path(cache_from_source(__file__))
        cached.unlink()
        cached.parent.rmdir()  # only when nothing else is in it
    except (OSError, NotImplementedError, ValueError):
        pass


_forget_own_bytecode()


def version():
    """The package's version: qmusb.__version__, read from its source (not imported)."""
    text = (SOURCE / PACKAGE / "__init__.py").read_text(encoding="utf-8")
    found = re.search(r'^__version__ = "([^"]+)"$', text, re.MULTILINE)
    if not found:
        raise RuntimeError(f"{SOURCE / PACKAGE / '__init__.py'} has no __version__ line")
    return found.group(1)


def _dist_name():
    return f"{PACKAGE}-{version()}"


def metadata():
    """The core metadata (METADATA in the wheel, PKG-INFO in the sdist)."""
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {PACKAGE}",
        f"Version: {version()}",
        f"Summary: {SUMMARY}",
        f"License: {LICENSE}",
        f"Requires-Python: {REQUIRES_PYTHON}",
    ]
    lines += [f"Classifier: {classifier}" for classifier in CLASSIFIERS]
    lines.append("Description-Content-Type: text/markdown")
    readme = (SOURCE / "README.md").read_text(encoding="utf-8")
    return "\n".join(lines) + "\n\n" + readme


def recorded_library():
    override = os.environ.get("QMUSB_LIBRARY")
    if not override:
        return str(CHECKOUT_LIBRARY)
    # A path is made absolute, as the install's folder is gone afterwards; a bare name is
    # left to the dynamic loader.
    return str(Path(override).resolve()) if "/" in override else override


def _origin_module():
    return ('"""Written when the package was installed (qmusb_backend.py): where the library '
            'was."""\n\n'
            f"LIBRARY = {recorded_library()!r}\n")


def _package_files():
    """The package's modules, as (name in the archive, path), in a fixed order."""
    for path in sorted((SOURCE / PACKAGE).glob("*.py")):
        if path.name != "_origin.py":
            yield f"{PACKAGE}/{path.name}", path


def _record_hash(data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=")
    return "sha256=" + digest.decode("ascii")


def _write_wheel(wheel_directory, files):
    """Writes the wheel of files ((name, bytes) pairs) with its dist-info; returns its name."""
    dist_info = f"{_dist_name()}.dist-info"
    wheel = "Wheel-Version: 1.0\nGenerator: qmusb_backend\nRoot-Is-Purelib: true\nTag: py3-none-any\n"
    entries = list(files) + [
        (f"{dist_info}/METADATA", metadata().encode("utf-8")),
        (f"{dist_info}/WHEEL", wheel.encode("utf-8")),
        (f"{dist_info}/top_level.txt", f"{PACKAGE}\n".encode("utf-8")),
    ]
    record = "".join(f"{name},{_record_hash(data)},{len(data)}\n" for name, data in entries)
    entries.append((f"{dist_info}/RECORD", (record + f"{dist_info}/RECORD,,\n").encode("utf-8")))

    name = f"{_dist_name()}-py3-none-any.whl"
    target = Path(wheel_directory) / name
    partial = target.with_name(name + ".part")
    try:
        with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as archive:
            for entry, data in entries:
                info = zipfile.ZipInfo(entry, FIXED_TIME)
                info.external_attr = 0o644 << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                archive.writestr(info, data)
        os.replace(partial, target)
    finally:
        if partial.exists():
            partial.unlink()
    return name


# The hooks pip calls. Nothing is needed to build: no requirement is ever fetched.

def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    dist_info = Path(metadata_directory) / f"{_dist_name()}.dist-info"
    dist_info.mkdir(parents=True, exist_ok=True)
    (dist_info / "METADATA").write_text(metadata(), encoding="utf-8")
    return dist_info.name


prepare_metadata_for_build_editable = prepare_metadata_for_build_wheel


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    files = [(name, path.read_bytes()) for name, path in _package_files()]
    files.append((f"{PACKAGE}/_origin.py", _origin_module().encode("utf-8")))
    return _write_wheel(wheel_directory, files)


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    """An editable install: a .pth file that puts this folder on sys.path. The package then
    runs from the checkout and finds the build tree's library on its own (no record)."""
    return _write_wheel(wheel_directory, [(f"{PACKAGE}.pth", f"{SOURCE}\n".encode("utf-8"))])


def build_sdist(sdist_directory, config_settings=None):
    root = _dist_name()
    members = [(name, SOURCE / name) for name in SDIST_FILES] + list(_package_files())
    name = f"{root}.tar.gz"
    target = Path(sdist_directory) / name
    partial = target.with_name(name + ".part")

    def add(archive, member, data):
        info = tarfile.TarInfo(f"{root}/{member}")
        info.size, info.mode, info.mtime = len(data), 0o644, 315532800  # FIXED_TIME
        archive.addfile(info, io.BytesIO(data))

    try:
        with tarfile.open(partial, "w:gz", format=tarfile.PAX_FORMAT) as archive:
            for member, path in members:
                add(archive, member, path.read_bytes())
            add(archive, "PKG-INFO", metadata().encode("utf-8"))
        os.replace(partial, target)
    finally:
        if partial.exists():
            partial.unlink()
    return name
