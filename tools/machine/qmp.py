"""A QMP client: JSON lines over the machine's Unix socket.

The machine greets, is told `qmp_capabilities`, and then answers each command with one "return" or "error" line;
"event" lines may come in between and are kept for whoever waits for them.
"""

import json
import socket
import time


class QmpError(Exception):
    pass


class Qmp:
    def __init__(self, path, timeout=30.0, alive=lambda: True):
        """Connects, waiting up to `timeout` for the socket while `alive()` says its QEMU still runs."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                self._socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self._socket.connect(str(path))
                break
            except (FileNotFoundError, ConnectionRefusedError):
                self._socket.close()
                if time.monotonic() > deadline or not alive():
                    raise QmpError(f"no QMP socket at {path}")
                time.sleep(0.05)
        self._socket.settimeout(timeout)
        self._reader = self._socket.makefile("rb")
        self.events = []
        greeting = self._read()
        if "QMP" not in greeting:
            raise QmpError(f"unexpected greeting {greeting}")
        self.command("qmp_capabilities")

    def _read(self):
        line = self._reader.readline()
        if not line:
            raise QmpError("the machine closed QMP")
        return json.loads(line)

    def command(self, name, **arguments):
        message = {"execute": name}
        if arguments:
            message["arguments"] = arguments
        self._socket.sendall(json.dumps(message).encode() + b"\n")
        while True:
            reply = self._read()
            if "event" in reply:
                self.events.append(reply)
            elif "error" in reply:
                raise QmpError(f"{name}: {reply['error'].get('desc', reply['error'])}")
            elif "return" in reply:
                return reply["return"]

    def close(self):
        self._reader.close()
        self._socket.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()
