"""qmusb: the QM520-USB positioning controller from Python, over libqmusb.so.1 (ctypes).

    import qmusb
    controller = qmusb.Controller(0)
    print(controller.firmware_version())      # (1, 1) under the default qm520-emu
    controller.goto(20)
    for found in qmusb.list_controllers():
        print(found.instance, found.port_path, found.firmware_version)

Failed commands raise QmusbError with the library's result code and message (and error_code,
BUSY when another program keeps the controller); a controller whose
device node this user may not open raises NoAccessError, a PermissionError.
"""

from ._library import LibraryNotFoundError
from .controller import MAX_INSTANCE, Controller
from .discovery import ControllerInfo, list_controllers
from .errors import (BUSY, FAILED, NO_SUCH_CONTROLLER, OK, REFUSED, STALLED, TIMED_OUT,
                     NoAccessError, NoControllerError, QmusbError)

__version__ = "1.0.0.1"

__all__ = [
    "Controller", "ControllerInfo", "list_controllers", "QmusbError", "NoControllerError",
    "NoAccessError",
    "LibraryNotFoundError", "MAX_INSTANCE", "OK", "NO_SUCH_CONTROLLER", "FAILED", "REFUSED",
    "BUSY", "TIMED_OUT", "STALLED",
]
