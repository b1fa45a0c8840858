"""A Python program that forks after it has used the package, as multiprocessing does on Linux
by default: one echo in the parent, then a pool of 8 forked workers, each call echoing a value
of its own. Prints the counts; exits 0 when no call got another value back, 1 otherwise.

    python3 fork_pool.py CALLS   (the package from PYTHONPATH, the library from QMUSB_LIBRARY)
"""

import multiprocessing
import sys

import qmusb

controller = qmusb.Controller(0)


def echo(value):
    try:
        return value, controller.echo(value)
    except qmusb.QmusbError as error:
        return value, str(error)


def main(calls):
    if echo(7) != (7, 7):
        print("fork pool: the parent's first call failed")
        return 1
    with multiprocessing.get_context("fork").Pool(8) as pool:
        # One byte is echoed: values 130 to 249, none of them the parent's.
        results = pool.map(echo, [130 + i % 120 for i in range(calls)], chunksize=1)
    crossed = sum(1 for value, reply in results if isinstance(reply, int) and reply != value)
    failed = sum(1 for value, reply in results if not isinstance(reply, int))
    last = echo(9)
    print(f"fork pool: {len(results)} calls, {failed} failed, {crossed} crossed; the parent's last call {last[1]}")
    return 0 if crossed == 0 and last == (9, 9) else 1


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1])))
