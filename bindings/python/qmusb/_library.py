"""Finding and loading libqmusb.so.1, and the prototypes of its ten exports."""

import ctypes
import os
from pathlib import Path

SONAME = "libqmusb.so.1"

# This package's folder, and its parent, which in a source checkout is bindings/python.
_PACKAGE = Path(__file__).resolve().parent
_BINDINGS = _PACKAGE.parent

_int16 = ctypes.c_int16
_int16_p = ctypes.POINTER(ctypes.c_int16)

# name: argument types; every export returns a 16-bit signed result.
PROTOTYPES = {
    "qmEcho": (_int16, _int16_p),
    "qmQuery": (_int16_p,),
    "qmReset": (),
    "qmZero": (),
    "qmStepDn": (),
    "qmStepUp": (),
    "qmGoto": (_int16,),
    "qmWrEeprom": (_int16_p,),
    "qmRdEeprom": (_int16_p,),
    "qmDevice": (_int16,),
}


class LibraryNotFoundError(OSError):
    """libqmusb.so.1 could not be loaded from any of the places tried."""


def recorded_library():
    """Where the library was when this copy was installed with pip from a checkout (the
    module _origin, written by setup.py); None for a copy without a record (the checkout's
    own, the Debian package's)."""
    try:
        from . import _origin
    except ImportError:
        return None
    return getattr(_origin, "LIBRARY", None) or None


def checkout_library():
    """The build tree's library when this package runs from a source checkout
    (bindings/python/qmusb -> build/bin/libqmusb.so.1); None for an installed copy."""
    if not (_BINDINGS / "pyproject.toml").is_file() or _BINDINGS.parent.name != "bindings":
        return None
    return str(_BINDINGS.parents[1] / "build" / "bin" / SONAME)


def candidates():
    """The places tried, in order: QMUSB_LIBRARY alone when it is set; otherwise the library
    recorded at install time (a pip install from a checkout), or the build tree when running
    from the checkout itself, then the dynamic loader's own search (LD_LIBRARY_PATH, the
    system folders: the qm520 package's library)."""
    override = os.environ.get("QMUSB_LIBRARY")
    if override:
        return [override]
    found = [place for place in (recorded_library(), checkout_library()) if place]
    return found + [SONAME]


def load():
    """Loads the library and declares its exports; raises LibraryNotFoundError."""
    errors = []
    for candidate in candidates():
        try:
            library = ctypes.CDLL(candidate)
        except OSError as error:
            errors.append(f"{candidate}: {error}")
            continue
        for name, argtypes in PROTOTYPES.items():
            function = getattr(library, name)
            function.argtypes = argtypes
            function.restype = _int16
        return library
    raise LibraryNotFoundError(
        "cannot load the qmUSB library (install the qm520 package, build the project, "
        "or set QMUSB_LIBRARY to the path of libqmusb.so.1); tried: " + "; ".join(errors))
