"""A controller that answers every command with a fault, and one whose replies stall."""

import pytest

import qmusb

pytestmark = pytest.mark.scenario("unsupported", "fault", "stall")

MESSAGES = {
    "unsupported": "Invalid!!! The current board doesn't support this function.  Please check the manual.",
    "fault": "Error!!! The board doesn't work correctly!",
    "stall": "Error code = 31",
}

COMMANDS = [
    ("qmEcho", lambda c: c.echo(7)),
    ("qmQuery", lambda c: c.query()),
    ("qmQuery", lambda c: c.firmware_version()),
    ("qmReset", lambda c: c.reset()),
    ("qmZero", lambda c: c.zero()),
    ("qmStepDn", lambda c: c.step_down()),
    ("qmStepUp", lambda c: c.step_up()),
    ("qmGoto", lambda c: c.goto(20)),
    ("qmWrEeprom", lambda c: c.write_eeprom(bytes(8))),
    ("qmRdEeprom", lambda c: c.read_eeprom()),
]


@pytest.fixture
def message(scenario):
    return MESSAGES[scenario]


@pytest.mark.parametrize("export, call", COMMANDS)
def test_a_failed_command_raises_with_the_result_and_the_librarys_message(export, call, message, capfd):
    controller = qmusb.Controller()  # choosing the controller only opens it: that works
    with pytest.raises(qmusb.QmusbError) as raised:
        call(controller)
    error = raised.value
    assert (error.code, error.function, error.messages) == (qmusb.FAILED, export, [message])
    assert str(error) == f"{export} failed with result 4: {message}"
    assert capfd.readouterr().err == f"qmUSB: {message}\n"


def test_quiet_keeps_the_message_off_stderr_but_on_the_exception(message, capfd):
    with pytest.raises(qmusb.QmusbError) as raised:
        qmusb.Controller(quiet=True).query()
    assert raised.value.message == message
    assert capfd.readouterr().err == ""


def test_list_controllers_says_why_the_version_could_not_be_read(message, capfd):
    assert qmusb.list_controllers() == [
        qmusb.ControllerInfo(0, None, message, 1, "1", 0x04B4, 0x8613)]
    assert capfd.readouterr().err == ""
