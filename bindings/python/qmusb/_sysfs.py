"""Where the controllers sit on the bus, as sysfs (/sys/bus/usb/devices) lists them.

The library numbers the devices whose vendor:product id is in its id table (QM520_USB_IDS,
default 04b4:8613) by bus number, then port path; the same order is taken here.
"""

import os

SYSFS_USB = "/sys/bus/usb/devices"
DEFAULT_IDS = ((0x04B4, 0x8613),)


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
