"""Finding and loading libqmusb.so.1, and the prototypes of its ten exports."""

import ctypes
import os
from pathlib import Path

SONAME = "libqmusb.so.1"

# Where the build puts the library, seen from this file in a source checkout
# (bindings/python/qmusb/_library.py -> build/bin/libqmusb.so.1).
_BUILD_TREE = Path(__file__).resolve().parents[3] / "build" / "bin" / SONAME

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


def candidates():
    """The places tried, in order: QMUSB_LIBRARY alone when it is set; otherwise the dynamic
    loader's own search (LD_LIBRARY_PATH, the system folders), then the build tree of a
    source checkout."""
    override = os.environ.get("QMUSB_LIBRARY")
    if override:
        return [override]
    return [SONAME, str(_BUILD_TREE)]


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
