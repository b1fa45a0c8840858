"""Which controllers are attached.

The library has no list call: qmDevice(N) answers 0 while instance N opens and 2 once it does
not. Bus and port come from sysfs (/sys/bus/usb/devices): the library numbers the devices whose
vendor:product id is in its id table (QM520_USB_IDS, default 04b4:8613) by bus number, then
port path, and the same order is taken here. A controller that sysfs lists but that does not
open is still listed, with the library's message as its error; one whose device node this user
may not open is listed with the error "no access", and the library is not asked about it.
"""

import ctypes
import os
from dataclasses import dataclass
from typing import Optional, Tuple

from . import _access
from .controller import MAX_INSTANCE, _Library
from .errors import OK

SYSFS_USB = "/sys/bus/usb/devices"
DEFAULT_IDS = ((0x04B4, 0x8613),)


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


def id_table(text):
    """The library's id table from QM520_USB_IDS: "vvvv:pppp" in hexadecimal, comma-separated;
    malformed entries are left out; unset or empty gives the default."""
    if not text:
        return DEFAULT_IDS
    ids = []
    for entry in text.split(","):
        vendor, colon, product = entry.strip(" \t").partition(":")
        try:
            if colon and 0 < len(vendor) <= 4 and 0 < len(product) <= 4:
                ids.append((int(vendor, 16), int(product, 16)))
        except ValueError:
            pass
    return tuple(ids)


def _attribute(folder, name):
    try:
        with open(os.path.join(folder, name), encoding="ascii") as file:
            return file.read().strip()
    except (OSError, UnicodeDecodeError):
        return None


def _usb_controllers(root=SYSFS_USB, ids=None):
    """(bus, port path, vendor, product) of each controller sysfs lists, in the library's order;
    the port path is the ports from the root hub down, "1" or "1.4"."""
    return [place[:4] for place in _usb_controllers_with_nodes(root, ids)]


def controller_node(instance, root=SYSFS_USB):
    """The device node /dev/bus/usb/BBB/DDD of the controller sysfs lists at instance, or None."""
    listed = _usb_controllers_with_nodes(root)
    return listed[instance][4] if 0 <= instance < len(listed) else None


def _usb_controllers_with_nodes(root=SYSFS_USB, ids=None):
    """_usb_controllers with each controller's device node as a fifth item (None when sysfs
    gives no device number)."""
    ids = id_table(os.environ.get("QM520_USB_IDS")) if ids is None else ids
    try:
        names = os.listdir(root)
    except OSError:
        return []
    found = []
    for name in names:
        bus_text, dash, ports_text = name.partition("-")
        if not dash or ":" in name:
            continue  # root hubs (usbN) and interfaces (1-2:1.0)
        folder = os.path.join(root, name)
        try:
            vendor = int(_attribute(folder, "idVendor") or "", 16)
            product = int(_attribute(folder, "idProduct") or "", 16)
            bus = int(_attribute(folder, "busnum") or bus_text)
            ports = tuple(int(port) for port in ports_text.split("."))
        except ValueError:
            continue
        devnum = _attribute(folder, "devnum")
        node = f"/dev/bus/usb/{bus:03d}/{int(devnum):03d}" if devnum and devnum.isdigit() else None
        if (vendor, product) in ids:
            found.append(((bus, ports), vendor, product, node))
    found.sort()
    return [(bus, ".".join(map(str, ports)), vendor, product, node)
            for (bus, ports), vendor, product, node in found]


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
