"""Where the package looks for qmUSB.dll on Windows, worked out with the paths Windows gives:
beside the package, then PATH, then the bare name for Windows' own search. No Windows Python
runs here, so the places are checked, not loaded."""

from pathlib import PureWindowsPath

import pytest

from qmusb import _library

SITE = PureWindowsPath(r"C:\Users\lab\AppData\Local\Programs\Python\Python312\Lib\site-packages")
PACKAGE = SITE / "qmusb"
TOOLS = PureWindowsPath(r"C:\Program Files\QM520-USB")


def places(files, path="", **environment):
    environ = {"PATH": path, **environment}
    return _library.candidates(system="nt", environ=environ, package=PACKAGE,
                               is_file=lambda place: place in files)


@pytest.fixture(autouse=True)
def no_install_record(monkeypatch):
    monkeypatch.setattr(_library, "recorded_library", lambda: None)


CASES = [
    # files present, PATH, places tried
    ([], "", ["qmUSB.dll"]),
    ([str(PACKAGE / "qmUSB.dll")], "", [str(PACKAGE / "qmUSB.dll"), "qmUSB.dll"]),
    ([str(SITE / "qmUSB.dll")], "", [str(SITE / "qmUSB.dll"), "qmUSB.dll"]),
    ([str(PACKAGE / "qmUSB.dll"), str(SITE / "qmUSB.dll")], "",
     [str(PACKAGE / "qmUSB.dll"), str(SITE / "qmUSB.dll"), "qmUSB.dll"]),
    ([str(TOOLS / "qmUSB.dll")], r"C:\Windows\system32;C:\Program Files\QM520-USB;C:\Windows",
     [r"C:\Program Files\QM520-USB\qmUSB.dll", "qmUSB.dll"]),
    # A quoted folder and an empty entry, as PATH often has them; a folder named twice once.
    ([str(TOOLS / "qmUSB.dll")], r'C:\Windows;;"C:\Program Files\QM520-USB";C:\Program Files\QM520-USB\\',
     [r"C:\Program Files\QM520-USB\qmUSB.dll", "qmUSB.dll"]),
    # The package's own copy comes before one on PATH.
    ([str(PACKAGE / "qmUSB.dll"), str(TOOLS / "qmUSB.dll")], str(TOOLS),
     [str(PACKAGE / "qmUSB.dll"), str(TOOLS / "qmUSB.dll"), "qmUSB.dll"]),
]


@pytest.mark.scenario("none")
@pytest.mark.parametrize("files, path, expected", CASES)
def test_the_dll_is_looked_for_beside_the_package_then_on_path(files, path, expected):
    assert places(files, path) == expected


@pytest.mark.scenario("none")
def test_qmusb_library_alone_is_tried_when_set():
    assert places([str(PACKAGE / "qmUSB.dll")], str(TOOLS),
                  QMUSB_LIBRARY=r"D:\lab\qmUSB.dll") == [r"D:\lab\qmUSB.dll"]


@pytest.mark.scenario("none")
def test_an_install_record_comes_first(monkeypatch):
    monkeypatch.setattr(_library, "recorded_library", lambda: r"D:\build\qmUSB.dll")
    assert places([str(SITE / "qmUSB.dll")]) == [r"D:\build\qmUSB.dll", str(SITE / "qmUSB.dll"),
                                                 "qmUSB.dll"]


@pytest.mark.scenario("none")
def test_elsewhere_the_windows_places_are_not_used():
    assert _library.candidates(system="posix", environ={"PATH": str(TOOLS)})[-1] == "libqmusb.so.1"
