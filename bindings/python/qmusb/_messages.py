"""The library's messages, taken from its stderr lines.

In a program without windows the library shows each of its message boxes as one line
"qmUSB: <text>" on standard error (file descriptor 2, written by C code, so sys.stderr never
sees it). Around each call, descriptor 2 is pointed at a temporary file; afterwards the lines
are read back, the "qmUSB: " ones become the call's messages, and everything is written on to
the real standard error, the messages left out when the caller asked for quiet (other lines,
such as the driver's word on a device node it may not open, always go on).
"""

import os
import sys
import tempfile

CAPTION = "qmUSB: "
# How the library shows a driver error code N (channel/error_code_text.cpp writes the same).
ERROR_CODE_PREFIX = "Error code = "
_MAX_CODE_DIGITS = 10  # a 32-bit code in decimal


def error_code_text(code):
    """The library's message for the driver error code code: "Error code = N"."""
    return f"{ERROR_CODE_PREFIX}{code}"


def error_code_in(message):
    """N when message is exactly error_code_text(N), with N a 32-bit code; None otherwise."""
    if not message.startswith(ERROR_CODE_PREFIX):
        return None
    digits = message[len(ERROR_CODE_PREFIX):]
    if not 0 < len(digits) <= _MAX_CODE_DIGITS or not all("0" <= digit <= "9" for digit in digits):
        return None
    code = int(digits)
    return code if code <= 0xFFFFFFFF else None


class CapturedStderr:
    """Context manager: what descriptor 2 received while it was open. Not reentrant; the
    caller serialises (the library's calls must not overlap anyway)."""

    _file = None  # one temporary file for the process, emptied before each use
    _redirected_from = None  # while a capture is open: the real descriptor 2, saved

    @classmethod
    def _after_fork_in_child(cls):
        """A forked child shares the parent's temporary file (and its offset) and, when another
        thread of the parent was inside a call, a descriptor 2 still pointed at it: the child
        gets its own file and its real standard error back."""
        if cls._redirected_from is not None:
            try:
                os.dup2(cls._redirected_from, 2)
                os.close(cls._redirected_from)
            except OSError:
                pass
            cls._redirected_from = None
        if cls._file is not None:
            try:
                cls._file.close()
            except OSError:
                pass
            cls._file = None

    def __init__(self):
        self.text = ""
        self._saved = None

    def __enter__(self):
        try:
            sys.stderr.flush()
        except (AttributeError, ValueError, OSError):
            pass
        try:
            saved = os.dup(2)
        except OSError:
            return self  # no descriptor 2: nothing to capture, nothing to lose
        if CapturedStderr._file is None:
            CapturedStderr._file = tempfile.TemporaryFile()
        capture = CapturedStderr._file
        capture.seek(0)
        capture.truncate()
        os.dup2(capture.fileno(), 2)
        self._saved = saved
        CapturedStderr._redirected_from = saved
        return self

    def __exit__(self, *exc):
        if self._saved is None:
            return False
        os.dup2(self._saved, 2)
        os.close(self._saved)
        self._saved = None
        CapturedStderr._redirected_from = None
        capture = CapturedStderr._file
        capture.seek(0)
        self.text = capture.read().decode("utf-8", errors="replace")
        return False

    @property
    def messages(self):
        """The texts of the library's message boxes, in order, without their caption."""
        return [line[len(CAPTION):] for line in self.text.splitlines() if line.startswith(CAPTION)]

    def pass_on(self, messages=True):
        """Writes what was captured to sys.stderr, where the user (or a test) sees it; without
        the library's message lines when messages is false."""
        text = self.text
        if not messages:
            text = "".join(line for line in text.splitlines(keepends=True)
                           if not line.startswith(CAPTION))
        if not text:
            return
        try:
            sys.stderr.write(text)
            sys.stderr.flush()
        except (AttributeError, ValueError, OSError):
            pass


if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=CapturedStderr._after_fork_in_child)
