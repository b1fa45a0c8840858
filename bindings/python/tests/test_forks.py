"""Programs that fork after using the library: the children are callers of their own, which
take turns with the parent and each other and get only their own replies."""

import multiprocessing

import pytest

import qmusb

pytestmark = pytest.mark.scenario("controllers")

# Every byte but the status bytes 0x0D and 0x11, which a reply cannot tell from a failure.
VALUES = [v for v in range(256) if v not in (0x0D, 0x11)]
WORKERS = 8


def echo_each(values):
    """Echoes each value in turn; the (value, reply) pairs, the reply an error's text."""
    controller = qmusb.Controller()
    replies = []
    for value in values:
        try:
            replies.append((value, controller.echo(value)))
        except qmusb.QmusbError as error:
            replies.append((value, str(error)))
    return replies


def test_a_fork_pool_beside_the_parent_gets_only_its_own_replies():
    # The parent has used the library (its device file is open) before the pool forks.
    assert qmusb.Controller().echo(1) == 1
    share = len(VALUES) // (WORKERS + 1)
    parts = [VALUES[i * share:(i + 1) * share] * 3 for i in range(WORKERS + 1)]
    with multiprocessing.get_context("fork").Pool(WORKERS) as pool:
        children = pool.map_async(echo_each, parts[1:], chunksize=1)
        parent = echo_each(parts[0])
        results = [parent] + children.get(timeout=120)
    # A call may find the controller busy for its whole timeout on a loaded machine ("Error
    # code = 170"); none may get another caller's reply.
    wrong = [(value, reply) for part in results for value, reply in part
             if reply != value and not (isinstance(reply, str) and "170" in reply)]
    assert wrong == []
    assert all(any(reply == value for value, reply in part) for part in results)
    # The parent still works after its children are gone.
    assert qmusb.Controller().echo(2) == 2


def test_children_forked_while_a_parent_thread_is_in_a_call_get_their_own_turns():
    # A thread of the parent loops on calls while the pool forks: a child that kept the
    # parent's lock (or its redirected standard error) as the thread left them would hang.
    import threading

    stop = threading.Event()
    parent_wrong = []

    def loop():
        controller = qmusb.Controller()
        value = 0
        while not stop.is_set():
            value = (value + 1) % 200 + 20
            try:
                reply = controller.echo(value)
            except qmusb.QmusbError:
                continue
            if reply != value:
                parent_wrong.append((value, reply))

    thread = threading.Thread(target=loop)
    thread.start()
    try:
        share = len(VALUES) // WORKERS
        parts = [VALUES[i * share:(i + 1) * share] for i in range(WORKERS)]
        with multiprocessing.get_context("fork").Pool(WORKERS) as pool:
            results = pool.map_async(echo_each, parts, chunksize=1).get(timeout=120)
    finally:
        stop.set()
        thread.join(timeout=60)
    assert not thread.is_alive()
    wrong = [(value, reply) for part in results for value, reply in part
             if reply != value and not (isinstance(reply, str) and "170" in reply)]
    assert wrong == [] and parent_wrong == []
    assert all(any(reply == value for value, reply in part) for part in results)
