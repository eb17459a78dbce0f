"""Carries out the guest's QEMU monitor requests: each REQDIR/X.req holds one
human-monitor command line; its answer goes to REQDIR/X.done. Speaks QMP
(its JSON has no terminal echo to strip). Runs until QEMU closes the socket."""
import json
import os
import socket
import sys
import time


class Qmp(object):
    def __init__(self, path, seconds):
        deadline = time.time() + seconds
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(path)
                break
            except OSError:
                if time.time() > deadline:
                    raise
                time.sleep(0.1)
        self.buf = b""
        self.reply()  # the greeting
        self.call("qmp_capabilities")

    def message(self):
        while b"\n" not in self.buf:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError
            self.buf += chunk
        line, self.buf = self.buf.split(b"\n", 1)
        return json.loads(line.decode())

    def reply(self):
        while True:
            msg = self.message()
            if "event" not in msg:
                return msg

    def call(self, name, **arguments):
        self.sock.sendall(json.dumps({"execute": name, "arguments": arguments}).encode() + b"\n")
        msg = self.reply()
        if "error" in msg:
            return "error: %s" % msg["error"].get("desc")
        return msg.get("return")

    def idle(self, seconds):
        """Reads events for a while; False once QEMU has gone."""
        self.sock.settimeout(seconds)
        try:
            chunk = self.sock.recv(65536)
            if not chunk:
                return False
            self.buf += chunk
        except socket.timeout:
            pass
        finally:
            self.sock.settimeout(None)
        while b"\n" in self.buf:
            self.message()
        return True


def main(path, reqdir):
    qmp = Qmp(path, 30)
    while True:
        try:
            names = sorted(n for n in os.listdir(reqdir) if n.endswith(".req"))
        except OSError:
            names = []
        for name in names:
            req = os.path.join(reqdir, name)
            with open(req) as f:
                command = f.read().strip()
            answer = qmp.call("human-monitor-command", **{"command-line": command})
            done = req[:-4] + ".done"
            with open(done + ".tmp", "w") as f:
                f.write(answer or "")
            os.rename(done + ".tmp", done)
            os.unlink(req)
        if not qmp.idle(0.1):
            return


if __name__ == "__main__":
    try:
        main(sys.argv[1], sys.argv[2])
    except (EOFError, OSError):
        pass
