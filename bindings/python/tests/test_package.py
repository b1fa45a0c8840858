"""Finding the library, and installing the package offline with Debian's pip."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

PACKAGE_SOURCE = Path(__file__).resolve().parents[1]


def run_python(code, **environment):
    env = dict(os.environ, **environment)
    return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                          timeout=60)


@pytest.mark.scenario("none")
def test_a_library_that_cannot_be_loaded_is_named_when_first_used(tmp_path):
    missing = tmp_path / "libqmusb.so.1"
    result = run_python(
        f"import sys; sys.path.insert(0, {str(PACKAGE_SOURCE)!r})\n"
        "import qmusb\n"
        "try:\n"
        "    qmusb.Controller()\n"
        "except qmusb.LibraryNotFoundError as error:\n"
        "    print(error)\n",
        QMUSB_LIBRARY=str(missing))
    assert result.returncode == 0, result.stderr
    assert "cannot load the qmUSB library" in result.stdout
    assert str(missing) in result.stdout


@pytest.mark.scenario("none")
def test_pip_installs_the_package_offline(tmp_path):
    source = tmp_path / "source"
    shutil.copytree(PACKAGE_SOURCE, source, ignore=shutil.ignore_patterns(
        "tests", "build", "*.egg-info", "__pycache__"))
    target = tmp_path / "site"
    install = subprocess.run(
        [sys.executable, "-m", "pip", "install", "--no-build-isolation", "--no-index",
         "--no-cache-dir", "--disable-pip-version-check", "--target", str(target), str(source)],
        capture_output=True, text=True, timeout=120)
    assert install.returncode == 0, install.stdout + install.stderr
    result = run_python("import qmusb; print(qmusb.__file__, qmusb.__version__)",
                        PYTHONPATH=str(target))
    assert result.returncode == 0, result.stderr
    path, version = result.stdout.split()
    assert Path(path).is_relative_to(target) and version == "1.0.0.1"


CANDIDATES = "import qmusb._library as library; print(repr(library.candidates()))"


@pytest.mark.scenario("none")
def test_from_the_checkout_the_build_tree_comes_before_the_system_library():
    checkout = PACKAGE_SOURCE.parents[1]
    environment = {key: value for key, value in os.environ.items() if key != "QMUSB_LIBRARY"}
    result = subprocess.run(
        [sys.executable, "-c", f"import sys; sys.path.insert(0, {str(PACKAGE_SOURCE)!r})\n"
         + CANDIDATES], env=environment, capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert eval(result.stdout) == [str(checkout / "build" / "bin" / "libqmusb.so.1"),
                                   "libqmusb.so.1"]


@pytest.mark.scenario("none")
def test_an_install_records_the_library_and_a_run_time_setting_overrides_it(tmp_path):
    source = tmp_path / "source"
    shutil.copytree(PACKAGE_SOURCE, source, ignore=shutil.ignore_patterns(
        "tests", "build", "*.egg-info", "__pycache__"))
    recorded = tmp_path / "lib" / "libqmusb.so.1"
    target = tmp_path / "site"
    install = subprocess.run(
        [sys.executable, "-m", "pip", "install", "--no-build-isolation", "--no-index",
         "--no-cache-dir", "--disable-pip-version-check", "--target", str(target), str(source)],
        env=dict(os.environ, QMUSB_LIBRARY=str(recorded)),
        capture_output=True, text=True, timeout=120)
    assert install.returncode == 0, install.stdout + install.stderr
    assert not (source / "qmusb" / "_origin.py").exists()  # the record is in the install only

    environment = {key: value for key, value in os.environ.items() if key != "QMUSB_LIBRARY"}
    environment["PYTHONPATH"] = str(target)
    result = subprocess.run([sys.executable, "-c", CANDIDATES], env=environment,
                            capture_output=True, text=True, timeout=60, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert eval(result.stdout) == [str(recorded), "libqmusb.so.1"]

    environment["QMUSB_LIBRARY"] = "/elsewhere/libqmusb.so.1"
    result = subprocess.run([sys.executable, "-c", CANDIDATES], env=environment,
                            capture_output=True, text=True, timeout=60, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert eval(result.stdout) == ["/elsewhere/libqmusb.so.1"]
