"""Another program keeps the controller: choosing it fails as busy, not as absent."""

import os
import subprocess
import sys

import pytest

import qmusb
from qmusb.discovery import controller_node

pytestmark = pytest.mark.scenario("controllers")


# Takes the lock, says so, and keeps it until its standard input closes or it is killed.
HOLD = """
import fcntl, os, sys
fd = os.open(sys.argv[1], os.O_RDWR)
fcntl.flock(fd, fcntl.LOCK_EX)
print("held", flush=True)
sys.stdin.read()
"""


class Holder:
    """Another program that holds instance 1's lock, a flock on its device node, until let go."""

    def __init__(self):
        path = os.environ["UMOCKDEV_DIR"] + controller_node(1)
        self._process = subprocess.Popen([sys.executable, "-c", HOLD, path], stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, text=True)
        line = self._process.stdout.readline()
        if line != "held\n":
            self.let_go()
            pytest.fail(f"the holder did not take the lock: {line!r}")

    def let_go(self):
        if self._process.poll() is None:
            self._process.kill()
        self._process.wait()
        self._process.stdin.close()
        self._process.stdout.close()


@pytest.fixture
def holder():
    held = Holder()
    try:
        yield held
    finally:
        held.let_go()


def test_a_controller_another_program_keeps_raises_busy_with_its_code(holder):
    with pytest.raises(qmusb.QmusbError) as raised:
        qmusb.Controller(1, quiet=True)
    error = raised.value
    assert not isinstance(error, qmusb.NoControllerError)
    assert (error.function, error.code, error.error_code) == ("qmDevice", qmusb.FAILED, qmusb.BUSY)
    assert error.messages == ["Error code = 170"]
    assert str(error) == "qmDevice failed with result 4: Error code = 170"


def test_a_command_to_a_controller_kept_after_it_was_chosen_is_busy_too():
    controller = qmusb.Controller(1, quiet=True)
    held = Holder()
    try:
        with pytest.raises(qmusb.QmusbError) as raised:
            controller.query()
        assert (raised.value.function, raised.value.error_code) == ("qmQuery", qmusb.BUSY)
    finally:
        held.let_go()
    assert controller.firmware_version() == (1, 2)


def test_the_kept_controller_is_chosen_once_it_is_let_go(holder):
    with pytest.raises(qmusb.QmusbError):
        qmusb.Controller(1, quiet=True)
    assert qmusb.Controller(0).firmware_version() == (1, 2)
    holder.let_go()
    assert qmusb.Controller(1).firmware_version() == (1, 2)
