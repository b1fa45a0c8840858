"""Nothing attached."""

import pytest

import qmusb

pytestmark = pytest.mark.scenario("none")


def test_list_controllers_is_empty(capfd):
    assert qmusb.list_controllers() == []
    assert capfd.readouterr().err == ""


@pytest.mark.parametrize("instance", [0, 1, 64])
def test_a_controller_that_is_not_there_raises_no_controller(instance):
    with pytest.raises(qmusb.NoControllerError) as raised:
        qmusb.Controller(instance)
    assert (raised.value.code, raised.value.instance) == (qmusb.NO_SUCH_CONTROLLER, instance)
    assert str(raised.value) == f"no controller answers to instance {instance}"
