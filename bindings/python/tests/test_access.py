"""A user who may not open a controller's device node. The tests may run as root, who may open
every node, so the user's access is given by closing nodes in qmusb._access.may_open."""

import errno

import pytest

import qmusb
from qmusb import _access
from qmusb.discovery import controller_node

pytestmark = pytest.mark.scenario("controllers")


@pytest.fixture
def closed(monkeypatch):
    """The set of nodes this user may not open; empty at first."""
    nodes = set()
    monkeypatch.setattr(_access, "may_open", lambda node: node not in nodes)
    return nodes


def test_the_emulated_controllers_have_their_nodes():
    assert [controller_node(i) for i in range(3)] == [
        "/dev/bus/usb/001/002", "/dev/bus/usb/001/003", None]


def test_a_closed_node_raises_a_permission_error_and_nothing_is_sent(closed, capfd):
    closed.add(controller_node(1))
    with pytest.raises(PermissionError) as raised:
        qmusb.Controller(1)
    error = raised.value
    assert isinstance(error, qmusb.NoAccessError)
    # Code that catches an absent controller still catches it.
    assert isinstance(error, qmusb.NoControllerError)
    assert (error.errno, error.instance, error.node) == (errno.EACCES, 1, "/dev/bus/usb/001/003")
    assert str(error).startswith("no access to the controller at instance 1: this user may not open "
                                 "its device node /dev/bus/usb/001/003")
    assert "60-qm520-usb.rules" in str(error)
    # The library was not asked: it says nothing.
    assert capfd.readouterr().err == ""


def test_the_other_controller_is_served(closed):
    closed.add(controller_node(1))
    assert qmusb.Controller(0).firmware_version() == (1, 2)


def test_list_says_no_access_for_that_row(closed):
    closed.add(controller_node(0))
    listed = qmusb.list_controllers()
    assert [(c.instance, c.firmware_version, c.error) for c in listed] == [
        (0, None, "no access"), (1, (1, 2), None)]
    assert listed[0].port_path == "1"
