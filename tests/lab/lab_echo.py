"""Echoes each value given on the command line once, in order, through the Python package, and
checks that each call succeeds with its own value back. Prints one line per value; exits 0
when all did, 1 otherwise.

    python3 lab_echo.py V1 V2 ...     (the package from PYTHONPATH, the library from QMUSB_LIBRARY)
"""

import sys

import qmusb


def main(values):
    controller = qmusb.Controller(0)
    failed = crossed = 0
    for value in values:
        try:
            reply = controller.echo(value)
        except qmusb.QmusbError as error:
            print(f"echo {value}: failed ({error})")
            failed += 1
            continue
        print(f"echo {value}: reply {reply}")
        if reply != value:
            crossed += 1
    print(f"lab python: {len(values)} echoes, {failed} failed, {crossed} with another caller's reply")
    return 0 if failed == 0 and crossed == 0 else 1


if __name__ == "__main__":
    sys.exit(main([int(text, 0) for text in sys.argv[1:]]))
