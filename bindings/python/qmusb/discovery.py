"""Which controllers are attached.

The library has no list call: qmDevice(N) answers 0 while instance N opens and 2 once it does
not. Bus and port come from sysfs (/sys/bus/usb/devices): the library numbers the devices whose
vendor:product id is in its id table (QM520_USB_IDS, default 04b4:8613) by bus number, then
port path, and the same order is taken here. A controller that sysfs lists but that does not
open is still listed, with the library's message as its error; one whose device node this user
may not open is listed with the error "no access", and the library is not asked about it.
"""

import ctypes
from dataclasses import dataclass
from typing import Optional, Tuple

from . import _access
from ._sysfs import _usb_controllers_with_nodes, controller_node  # noqa: F401 (tests use it)
from .controller import MAX_INSTANCE, _Library
from .errors import OK


@dataclass(frozen=True)
class ControllerInfo:
    """One attached controller. firmware_version is (major, minor), or None with error saying
    why it could not be read. bus, port_path (the ports from the root hub down: "2", "1.4") and the
    ids come from sysfs and are None where it does not list the controller."""

    instance: int
    firmware_version: Optional[Tuple[int, int]]
    error: Optional[str]
    bus: Optional[int] = None
    port_path: Optional[str] = None
    vendor_id: Optional[int] = None
    product_id: Optional[int] = None


def list_controllers(*, quiet=True):
    """Every attached controller, as ControllerInfo, instance 0 first; an empty list when none
    is attached. quiet=False passes the library's messages on to stderr as they happen (each entry
    carries its own as its error)."""
    listed = _usb_controllers_with_nodes()
    controllers = []
    with _Library.lock:
        for instance in range(MAX_INSTANCE + 1):
            place = listed[instance] if instance < len(listed) else (None, None, None, None, None)
            if place[4] is not None and not _access.may_open(place[4]):
                controllers.append(ControllerInfo(instance, None, "no access", *place[:4]))
                continue
            answered = _Library.select(instance, quiet=quiet)[0] == OK
            if not answered and instance >= len(listed):
                break
            info = (ctypes.c_int16 * 8)()
            result, messages = _Library.call("qmQuery", info, quiet=quiet)
            if result == OK:
                version, error = (info[6] & 0xFF, info[7] & 0xFF), None
            else:
                version = None
                error = messages[-1] if messages else f"qmQuery failed with result {result}"
            controllers.append(ControllerInfo(instance, version, error, *place[:4]))
    return controllers
