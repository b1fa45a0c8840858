"""One attached controller, and the library's process-wide state behind it."""

import ctypes
import operator
import os
import threading

from . import _access, _library
from ._messages import CapturedStderr
from .errors import NO_SUCH_CONTROLLER, OK, NoAccessError, NoControllerError, QmusbError

MAX_INSTANCE = 64


class _Library:
    """The loaded library and what it keeps for the whole process: its calls must not
    overlap, and its controller choice (qmDevice) holds for every later call."""

    lock = threading.RLock()
    handle = None
    selected = 0  # the library starts out addressing instance 0

    @classmethod
    def call(cls, name, *args, quiet=False):
        """Calls one export under the lock held by the caller; returns (result, messages)."""
        if cls.handle is None:
            cls.handle = _library.load()
        function = getattr(cls.handle, name)
        with CapturedStderr() as captured:
            result = function(*args)
        captured.pass_on(messages=not quiet)
        return result, captured.messages

    @classmethod
    def select(cls, instance, quiet=False):
        """qmDevice: the library takes the instance even when no controller answers; returns
        (result, messages)."""
        result, messages = cls.call("qmDevice", instance, quiet=quiet)
        cls.selected = instance
        return result, messages


def _fresh_lock_in_child():
    """A child forked while another thread of the parent held the lock would wait for it
    forever: that thread is not in the child. Its own calls start with a lock of its own."""
    _Library.lock = threading.RLock()


if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=_fresh_lock_in_child)


def _instance_number(instance):
    instance = operator.index(instance)
    if not 0 <= instance <= MAX_INSTANCE:
        raise ValueError(f"instance must be 0 to {MAX_INSTANCE}, not {instance}")
    return instance


def _byte(value, what):
    value = operator.index(value)
    if not 0 <= value <= 0xFF:
        raise ValueError(f"{what} must be 0 to 255, not {value}")
    return value


def _eight_bytes(data):
    values = [_byte(value, "an EEPROM byte") for value in data]
    if len(values) != 8:
        raise ValueError(f"the user EEPROM takes exactly 8 bytes, not {len(values)}")
    return values


class Controller:
    """The attached controller with the given instance number (0 is the first, in bus and port
    order). Each method is one of the library's exports; a failed command raises QmusbError.

    The library's messages ("qmUSB: ..." lines) are passed on to sys.stderr as they happen,
    and carried by the exception; quiet=True keeps them off stderr (the driver's other lines, such
    as which device node it may not open, still go there).

    Raises NoControllerError when no controller answers to the instance, QmusbError with
    error_code BUSY (170) when another program keeps it for the whole timeout, NoAccessError (a
    NoControllerError and a PermissionError) when one is attached there but this user may not
    open its device node, ValueError for an instance outside 0 to 64, and qmusb.LibraryNotFoundError when libqmusb.so.1 cannot be
    loaded.
    """

    def __init__(self, instance=0, *, quiet=False):
        self.instance = _instance_number(instance)
        self.quiet = quiet
        self.select()

    def __repr__(self):
        return f"Controller(instance={self.instance})"

    def _command(self, name, *args):
        with _Library.lock:
            if _Library.selected != self.instance:
                # A controller that has gone answers no open; the command then fails with the
                # library's own message.
                _Library.select(self.instance, quiet=self.quiet)
            result, messages = _Library.call(name, *args, quiet=self.quiet)
        if result != OK:
            # A node closed since the controller was chosen fails the open like an absent one.
            node = _access.denied_node(self.instance)
            if node is not None:
                raise NoAccessError(self.instance, node)
            raise QmusbError(name, result, messages)

    def select(self):
        """qmDevice: makes this controller the one the library addresses and checks that it
        answers; raises NoControllerError when it does not, NoAccessError (before anything is
        sent) when this user may not open its device node. The other methods select their
        controller themselves."""
        node = _access.denied_node(self.instance)
        if node is not None:
            raise NoAccessError(self.instance, node)
        with _Library.lock:
            result, messages = _Library.select(self.instance, quiet=self.quiet)
        if result == NO_SUCH_CONTROLLER:
            raise NoControllerError(self.instance)
        if result != OK:
            # Another program keeps the controller ("Error code = 170", error_code BUSY): it is
            # there, so this is no NoControllerError.
            raise QmusbError("qmDevice", result, messages)

    def echo(self, value):
        """qmEcho: sends one byte (0 to 255) and returns the controller's answer. The answer is
        also the reply's status byte, so 13 (0x0D) and 17 (0x11) come back as failures."""
        answer = ctypes.c_int16(0)
        self._command("qmEcho", _byte(value, "the echo value"), ctypes.byref(answer))
        return answer.value & 0xFF

    def query(self):
        """qmQuery: the controller's eight-byte information block, as bytes."""
        info = (ctypes.c_int16 * 8)()
        self._command("qmQuery", info)
        return bytes(value & 0xFF for value in info)

    def firmware_version(self):
        """The firmware version from the information block, as (major, minor)."""
        info = self.query()
        return info[6], info[7]

    def reset(self):
        """qmReset."""
        self._command("qmReset")

    def zero(self):
        """qmZero: the current position becomes the zero."""
        self._command("qmZero")

    def step_down(self):
        """qmStepDn: one step down."""
        self._command("qmStepDn")

    def step_up(self):
        """qmStepUp: one step up."""
        self._command("qmStepUp")

    def goto(self, position):
        """qmGoto: goes to a position, 0 to 255 (the command carries one byte)."""
        self._command("qmGoto", _byte(position, "the position"))

    def write_eeprom(self, data):
        """qmWrEeprom: writes eight bytes (bytes, or eight integers 0 to 255) into the
        controller's user EEPROM area."""
        values = (ctypes.c_int16 * 8)(*_eight_bytes(data))
        self._command("qmWrEeprom", values)

    def read_eeprom(self):
        """qmRdEeprom: the eight bytes of the user EEPROM area, as bytes. The first byte is
        also the reply's status byte: a first byte of 0x0D or 0x11 reads as a failure."""
        data = (ctypes.c_int16 * 8)()
        self._command("qmRdEeprom", data)
        return bytes(value & 0xFF for value in data)
