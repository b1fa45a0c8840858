"""The binding's tests run inside an emulator session chosen on the command line:

    qm520-emu --controllers 2 --firmware-version 1.2 -- python3 -m pytest --scenario controllers
    qm520-emu --reply-status 0x11 -- python3 -m pytest --scenario unsupported
    qm520-emu --reply-status 0x0D -- python3 -m pytest --scenario fault
    qm520-emu --stall bulk-in     -- python3 -m pytest --scenario stall
    umockdev-run                  -- python3 -m pytest --scenario none
    qm520-emu                     -- python3 -m pytest --scenario replug

(ctest runs all six; the replug session unplugs and replugs its controller with SIGUSR2 to the
runner.) A test marked scenario(...) runs only in the sessions it names; the
library is the build tree's, or the one QMUSB_LIBRARY names.
"""

import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

SCENARIOS = ("controllers", "unsupported", "fault", "stall", "none", "replug")


def pytest_addoption(parser):
    parser.addoption("--scenario", choices=SCENARIOS, default="controllers",
                     help="the emulator session the tests run in (see conftest.py)")


def pytest_configure(config):
    config.addinivalue_line("markers", "scenario(*names): run only in these emulator sessions")


def pytest_collection_modifyitems(config, items):
    scenario = config.getoption("scenario")
    kept, dropped = [], []
    for item in items:
        marker = item.get_closest_marker("scenario")
        (kept if marker is None or scenario in marker.args else dropped).append(item)
    if dropped:
        config.hook.pytest_deselected(items=dropped)
        items[:] = kept


@pytest.fixture
def scenario(request):
    return request.config.getoption("scenario")
