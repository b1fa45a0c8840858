"""The Python binding's side of the error code texts, for error_code_text_test.cpp: reads cases
from stdin, one a line, "text HEX" (the message whose code to read, its UTF-8 bytes in
hexadecimal) or "code N", and writes for each the code read ("none" when none) or the text
written. Usage: error_code_text_python.py PACKAGE_FOLDER (bindings/python/qmusb)."""

import sys

sys.path.insert(0, sys.argv[1])
import _messages  # noqa: E402  (the package's own module, without loading the library)

for line in sys.stdin:
    kind, _, value = line.rstrip("\n").partition(" ")
    if kind == "code":
        print(_messages.error_code_text(int(value)))
    else:
        code = _messages.error_code_in(bytes.fromhex(value).decode("utf-8"))
        print("none" if code is None else code)
