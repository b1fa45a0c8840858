"""Finding the library, and installing the package offline with Debian's pip and the package's
own build backend."""

import base64
import hashlib
import os
import shutil
import subprocess
import sys
import zipfile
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


def _copy_source(tmp_path):
    source = tmp_path / "source"
    shutil.copytree(PACKAGE_SOURCE, source, ignore=shutil.ignore_patterns(
        "tests", "build", "*.egg-info", "__pycache__"))
    return source


def _tree(folder):
    return sorted(str(path.relative_to(folder)) for path in folder.rglob("*"))


def _pip_install(source, target):
    """pip install as docs/hosts.md has it (build isolation, nothing fetched), writing byte code
    as an interpreter does by default."""
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("PYTHONDONTWRITEBYTECODE", "QMUSB_LIBRARY")}
    environment.update(PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    return subprocess.run(
        [sys.executable, "-m", "pip", "install", "--no-cache-dir", "--target", str(target),
         str(source)], env=environment, capture_output=True, text=True, timeout=120)


@pytest.mark.scenario("none")
def test_an_install_and_a_failed_one_leave_the_source_as_it_was(tmp_path):
    source = _copy_source(tmp_path)
    before = _tree(source)
    install = _pip_install(source, tmp_path / "site")
    assert install.returncode == 0, install.stdout + install.stderr
    assert _tree(source) == before
    assert (tmp_path / "site" / "qmusb" / "_origin.py").is_file()

    # A checkout with a module that cannot be read: the build fails, naming it.
    (source / "qmusb" / "gone.py").symlink_to(tmp_path / "nowhere.py")
    before = _tree(source)
    install = _pip_install(source, tmp_path / "site-2")
    assert install.returncode != 0
    assert "gone.py" in install.stdout + install.stderr
    assert _tree(source) == before


@pytest.mark.scenario("none")
def test_the_wheel_holds_the_package_its_record_and_every_files_hash(tmp_path):
    source = _copy_source(tmp_path)
    result = run_python(
        "import sys, qmusb_backend as backend\n"
        f"print(backend.build_wheel({str(tmp_path)!r}))\n"
        f"print(backend.build_sdist({str(tmp_path)!r}))\n",
        PYTHONPATH=str(source), QMUSB_LIBRARY="libqmusb.so.1")
    assert result.returncode == 0, result.stderr
    wheel_name, sdist_name = result.stdout.split()
    assert (wheel_name, sdist_name) == ("qmusb-1.0.0.1-py3-none-any.whl", "qmusb-1.0.0.1.tar.gz")
    modules = sorted(f"qmusb/{path.name}" for path in (PACKAGE_SOURCE / "qmusb").glob("*.py"))
    with zipfile.ZipFile(tmp_path / wheel_name) as wheel:
        names = wheel.namelist()
        assert sorted(name for name in names if name.startswith("qmusb/")) == sorted(
            modules + ["qmusb/_origin.py"])
        assert wheel.read("qmusb/_origin.py").decode().endswith("LIBRARY = 'libqmusb.so.1'\n")
        record = wheel.read("qmusb-1.0.0.1.dist-info/RECORD").decode().splitlines()
        assert sorted(line.split(",")[0] for line in record) == sorted(names)
        for line in record:
            name, digest, size = line.split(",")
            if name.endswith("/RECORD"):
                assert (digest, size) == ("", "")
                continue
            data = wheel.read(name)
            expected = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=")
            assert (digest, int(size)) == ("sha256=" + expected.decode(), len(data)), name
        metadata = wheel.read("qmusb-1.0.0.1.dist-info/METADATA").decode()
        assert "Name: qmusb\nVersion: 1.0.0.1\n" in metadata
        assert "Requires-Python: >=3.9\n" in metadata
