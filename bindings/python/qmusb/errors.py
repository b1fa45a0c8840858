"""The exceptions of the binding and the library's result codes."""

import errno

from ._messages import error_code_in

# The library's results.
OK = 0
NO_SUCH_CONTROLLER = 2
FAILED = 4
REFUSED = 5

# The driver's error codes in its "Error code = N" message.
STALLED = 31
TIMED_OUT = 121
BUSY = 170  # another program kept the controller for the whole transfer timeout


def error_code_of(messages):
    """The N of the last "Error code = N" among the library's messages; None when none says one."""
    for message in reversed(messages):
        code = error_code_in(message)
        if code is not None:
            return code
    return None


class QmusbError(Exception):
    """A call the library reported as failed.

    code: the library's result (4 for a failed command, 2 for no such controller).
    function: the export that returned it, for example "qmQuery".
    messages: the texts of the library's messages shown during the call, in order, without
      their "qmUSB: " caption; message is the last of them, or None when it showed none.
    error_code: the driver's error code the messages give ("Error code = 170": BUSY, another
      program kept the controller; 121: TIMED_OUT; 31: STALLED), or None.
    """

    def __init__(self, function, code, messages=(), summary=None):
        self.function = function
        self.code = code
        self.messages = list(messages)
        self.message = self.messages[-1] if self.messages else None
        self.error_code = error_code_of(self.messages)
        if summary is None:
            summary = f"{function} failed with result {code}"
            if self.message:
                summary += f": {self.message}"
        super().__init__(summary)


class NoControllerError(QmusbError):
    """No controller answers to the instance (qmDevice's result 2). The library shows no
    message for it."""

    def __init__(self, instance):
        self.instance = instance
        super().__init__("qmDevice", NO_SUCH_CONTROLLER,
                         summary=f"no controller answers to instance {instance}")


class NoAccessError(NoControllerError, PermissionError):
    """A controller is attached at the instance, but this user may not open its device node
    (node, /dev/bus/usb/BBB/DDD): the library's open would fail just as for no controller, so
    nothing is sent. The udev rule 60-qm520-usb.rules grants the logged-in user access. Also a
    PermissionError, with errno EACCES."""

    def __init__(self, instance, node):
        self.node = node
        NoControllerError.__init__(self, instance)
        self.errno = errno.EACCES
        self.args = (f"no access to the controller at instance {instance}: this user may not "
                     f"open its device node {node} (the udev rule 60-qm520-usb.rules grants "
                     "access: install it, run 'udevadm control --reload' and replug the "
                     "controller)",)
