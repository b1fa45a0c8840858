"""Finding and loading the library (libqmusb.so.1; qmUSB.dll on Windows), and the prototypes of
its ten exports."""

import ctypes
import os
from pathlib import Path

SONAME = "libqmusb.so.1"
# The Windows library. Its exports are __cdecl, so ctypes.CDLL calls them as on Linux.
WINDOWS_DLL = "qmUSB.dll"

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
    """The library could not be loaded from any of the places tried."""


def recorded_library():
    """Where the library was when this copy was installed with pip from a checkout (the
    module _origin, written by qmusb_backend.py); None for a copy without a record (the checkout's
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


def windows_candidates(package=_PACKAGE, environ=None, is_file=os.path.isfile):
    """The places tried on Windows after QMUSB_LIBRARY and an install's record: qmUSB.dll in
    the package's own folder, then beside the package (in the folder that holds qmusb\\, where
    a copy of the package and the DLL side by side puts it), then in each folder of PATH in
    order, as Windows' own search for a DLL walks it (ctypes no longer does since Python 3.8),
    and last the bare name, for the application's folder, the system's and the folders that
    os.add_dll_directory added. Only places that hold the file are listed, the bare name
    always."""
    environ = os.environ if environ is None else environ
    places = [package / WINDOWS_DLL, package.parent / WINDOWS_DLL]
    for folder in environ.get("PATH", "").split(";"):
        folder = folder.strip().strip('"')
        if folder:
            places.append(type(package)(folder) / WINDOWS_DLL)
    found = []
    for place in map(str, places):
        if place not in found and is_file(place):
            found.append(place)
    return found + [WINDOWS_DLL]


def candidates(system=None, environ=None, **windows):
    """The places tried, in order: QMUSB_LIBRARY alone when it is set; otherwise the library
    recorded at install time (a pip install from a checkout), then on Windows (system "nt")
    the places of windows_candidates, elsewhere the build tree when running from the checkout
    itself and then the dynamic loader's own search (LD_LIBRARY_PATH, the system folders: the
    qm520 package's library)."""
    system = os.name if system is None else system
    environ = os.environ if environ is None else environ
    override = environ.get("QMUSB_LIBRARY")
    if override:
        return [override]
    recorded = [place for place in (recorded_library(),) if place]
    if system == "nt":
        return recorded + windows_candidates(environ=environ, **windows)
    found = recorded + [place for place in (checkout_library(),) if place]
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
    if os.name == "nt":
        advice = ("put qmUSB.dll beside the package or in a folder on PATH, or set QMUSB_LIBRARY "
                  "to its path")
    else:
        advice = ("install the qm520 package, build the project, or set QMUSB_LIBRARY to the "
                  "path of libqmusb.so.1")
    raise LibraryNotFoundError(f"cannot load the qmUSB library ({advice}); tried: " + "; ".join(errors))
