"""A controller unplugged while a script holds it, then plugged in again (SIGUSR2 to the runner,
which is this process's parent)."""

import os
import signal
import time

import pytest

import qmusb

pytestmark = pytest.mark.scenario("replug")

OPEN_FAILURE = "Failed to open the USB driver.  Please check the USB connection status."


def toggle_plug_and_wait(controller, present):
    os.kill(os.getppid(), signal.SIGUSR2)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            controller.select()
            if present:
                return
        except qmusb.NoControllerError:
            if not present:
                return
        time.sleep(0.01)
    pytest.fail(f"the controller did not {'come back' if present else 'go away'}")


def test_commands_fail_while_unplugged_and_work_again_after(capfd):
    controller = qmusb.Controller()
    controller.write_eeprom(b"survives")
    toggle_plug_and_wait(controller, present=False)
    try:
        with pytest.raises(qmusb.QmusbError) as raised:
            controller.query()
        assert (raised.value.code, raised.value.message) == (qmusb.FAILED, OPEN_FAILURE)
        assert qmusb.list_controllers() == []  # it has left the bus
    finally:
        toggle_plug_and_wait(controller, present=True)
    assert controller.firmware_version() == (1, 1)
    assert controller.read_eeprom() == b"survives"
    assert qmusb.list_controllers()[0].firmware_version == (1, 1)
    assert f"qmUSB: {OPEN_FAILURE}\n" in capfd.readouterr().err
