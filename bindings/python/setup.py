"""Build step of the package (pyproject.toml has the rest): the installed copy records where
the library was when it was installed, so that it finds it from any folder afterwards.

The record is the module qmusb/_origin.py, written into the build only (never into the
source tree): QMUSB_LIBRARY when it is set during the install, otherwise this checkout's
build tree, build/bin/libqmusb.so.1 (tools/build.sh puts it there). The Debian package
python3-qmusb has no record and uses the system's library.
"""

import os
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py

SONAME = "libqmusb.so.1"
# bindings/python/setup.py -> <checkout>/build/bin/libqmusb.so.1
CHECKOUT_LIBRARY = Path(__file__).resolve().parents[2] / "build" / "bin" / SONAME


def recorded_library():
    override = os.environ.get("QMUSB_LIBRARY")
    if not override:
        return str(CHECKOUT_LIBRARY)
    # A path is made absolute, as the install's folder is gone afterwards; a bare name is
    # left to the dynamic loader.
    return str(Path(override).resolve()) if "/" in override else override


class BuildPyWithOrigin(build_py):
    def run(self):
        super().run()
        origin = Path(self.build_lib) / "qmusb" / "_origin.py"
        origin.write_text(
            '"""Written when the package was installed (setup.py): where the library was."""\n\n'
            f"LIBRARY = {recorded_library()!r}\n", encoding="utf-8")


setup(cmdclass={"build_py": BuildPyWithOrigin})
