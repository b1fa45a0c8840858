"""Every export on two healthy emulated controllers with firmware 1.2."""

import os
import subprocess
import sys
import threading

import pytest

import qmusb

pytestmark = pytest.mark.scenario("controllers")


def test_query_gives_the_information_block_and_the_version_as_a_tuple():
    controller = qmusb.Controller()
    info = controller.query()
    assert isinstance(info, bytes) and len(info) == 8
    assert info[0] == 0 and info[6:8] == b"\x01\x02"
    assert controller.firmware_version() == (1, 2)


@pytest.mark.parametrize("value", [0, 1, 0x7F, 0xF0, 0xFF])
def test_echo_returns_the_byte_sent(value):
    assert qmusb.Controller().echo(value) == value


@pytest.mark.parametrize("value, message", [
    (0x0D, "Error!!! The board doesn't work correctly!"),
    (0x11, "Invalid!!! The current board doesn't support this function.  Please check the manual."),
])
def test_echo_of_a_status_value_reads_as_the_controllers_error(value, message, capfd):
    # The one reply byte is also the status byte the library judges.
    with pytest.raises(qmusb.QmusbError) as raised:
        qmusb.Controller().echo(value)
    assert (raised.value.code, raised.value.function, raised.value.message) == (4, "qmEcho", message)
    assert capfd.readouterr().err == f"qmUSB: {message}\n"


@pytest.mark.parametrize("method, args", [
    ("goto", (20,)), ("step_up", ()), ("step_down", ()), ("zero", ()), ("reset", ())])
def test_moves_succeed_without_a_result(method, args, capfd):
    assert getattr(qmusb.Controller(), method)(*args) is None
    assert capfd.readouterr().err == ""


def test_each_controller_keeps_its_own_user_eeprom():
    first, second = qmusb.Controller(0), qmusb.Controller(1)
    first.write_eeprom(b"\x01\x02\x03\x04\x05\x06\x07\x08")
    second.write_eeprom([0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 0x99, 0x88])
    assert first.read_eeprom() == b"\x01\x02\x03\x04\x05\x06\x07\x08"
    assert second.read_eeprom() == bytes([0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 0x99, 0x88])


@pytest.mark.parametrize("call, error", [
    (lambda c: c.echo(-1), ValueError),
    (lambda c: c.echo(256), ValueError),
    (lambda c: c.echo("1"), TypeError),
    (lambda c: c.goto(256), ValueError),
    (lambda c: c.goto(40000), ValueError),
    (lambda c: c.write_eeprom(bytes(7)), ValueError),
    (lambda c: c.write_eeprom(bytes(9)), ValueError),
    (lambda c: c.write_eeprom([0, 0, 0, 0, 0, 0, 0, 256]), ValueError),
    (lambda c: c.write_eeprom([0, 0, 0, 0, 0, 0, 0, 1.5]), TypeError),
    (lambda c: qmusb.Controller(65), ValueError),
    (lambda c: qmusb.Controller(-1), ValueError),
])
def test_bad_arguments_are_refused_and_touch_nothing(call, error, capfd):
    controller = qmusb.Controller(0)
    controller.write_eeprom(b"keepthis")
    with pytest.raises(error):
        call(controller)
    assert controller.read_eeprom() == b"keepthis"
    assert capfd.readouterr().err == ""


def test_an_absent_instance_raises_no_controller_and_the_others_still_answer(capfd):
    with pytest.raises(qmusb.NoControllerError) as raised:
        qmusb.Controller(2)
    assert (raised.value.code, raised.value.function, raised.value.instance) == (2, "qmDevice", 2)
    assert raised.value.message is None  # the library shows nothing for it
    assert qmusb.Controller(1).firmware_version() == (1, 2)
    assert capfd.readouterr().err == ""


def test_list_controllers_gives_every_controller_with_its_place_and_version():
    found = qmusb.list_controllers()
    assert found == [
        qmusb.ControllerInfo(0, (1, 2), None, 1, "1", 0x04B4, 0x8613),
        qmusb.ControllerInfo(1, (1, 2), None, 1, "2", 0x04B4, 0x8613),
    ]


def test_a_controller_is_addressed_again_after_listing():
    second = qmusb.Controller(1)
    second.write_eeprom(b"second!!")
    qmusb.list_controllers()  # leaves the library on the last instance it tried
    assert second.read_eeprom() == b"second!!"


def test_threads_do_not_overlap_calls():
    controllers = [qmusb.Controller(0), qmusb.Controller(1)]
    failures = []

    def work(index):
        controller = controllers[index % 2]
        for count in range(40):
            value = (index * 40 + count) & 0xFF
            if value in (0x0D, 0x11):
                continue
            try:
                if controller.echo(value) != value:
                    failures.append((index, value))
            except qmusb.QmusbError as error:
                failures.append((index, value, str(error)))

    threads = [threading.Thread(target=work, args=(index,)) for index in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []


def test_standard_error_is_given_back_after_each_call():
    before = os.fstat(2)
    qmusb.Controller().query()
    after = os.fstat(2)
    assert (before.st_dev, before.st_ino) == (after.st_dev, after.st_ino)


def test_quiet_keeps_the_drivers_own_lines_on_stderr():
    # A malformed entry in the id table is named once on stderr by the driver, in the first call
    # that looks for controllers: a fresh process, under the same emulated controllers.
    code = "import qmusb; print([found.instance for found in qmusb.list_controllers()])"
    env = dict(os.environ, QM520_USB_IDS="04b4:8613,bogus", PYTHONPATH=os.pathsep.join(sys.path))
    result = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                            timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "[0, 1]\n"
    assert 'QM520_USB_IDS: ignoring malformed entries "bogus"' in result.stderr
    assert "qmUSB:" not in result.stderr
