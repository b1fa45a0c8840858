"""Whether this user may open a controller's device node.

The library's open of a node closed to the user fails just as for an absent controller, so the
binding asks first and raises NoAccessError (a PermissionError) instead of NoControllerError.
"""

import os

from ._sysfs import controller_node


def may_open(node):
    """Read and write access to the node (os.access: the user's own permissions, the ACL udev's
    rule gives the logged-in user included). A node that is not there is left to the library."""
    if not os.path.exists(node):
        return True
    return os.access(node, os.R_OK | os.W_OK)


def denied_node(instance):
    """The device node of the controller attached at instance when this user may not open it;
    None when it may, or when nothing is attached there."""
    node = controller_node(instance)
    return node if node is not None and not may_open(node) else None
