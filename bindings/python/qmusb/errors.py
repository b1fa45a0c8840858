"""The exceptions of the binding and the library's result codes."""

# The library's results.
OK = 0
NO_SUCH_CONTROLLER = 2
FAILED = 4
REFUSED = 5


class QmusbError(Exception):
    """A call the library reported as failed.

    code: the library's result (4 for a failed command, 2 for no such controller).
    function: the export that returned it, for example "qmQuery".
    messages: the texts of the library's messages shown during the call, in order, without
      their "qmUSB: " caption; message is the last of them, or None when it showed none.
    """

    def __init__(self, function, code, messages=(), summary=None):
        self.function = function
        self.code = code
        self.messages = list(messages)
        self.message = self.messages[-1] if self.messages else None
        if summary is None:
            summary = f"{function} failed with result {code}"
            if self.message:
                summary += f": {self.message}"
        super().__init__(summary)


class NoControllerError(QmusbError):
    """No controller answers to the instance (qmDevice's result 2). The library shows no
    message for it."""

    def __init__(self, instance):
        self.instance = instance
        super().__init__("qmDevice", NO_SUCH_CONTROLLER,
                         summary=f"no controller answers to instance {instance}")
