"""Runs the built rxwi program as a service from a folder of its own, for black-box tests.

The program, its two TLS libraries and its rxwi.ini are put into a fresh program folder, the
server is started headless on a free loopback port, and requests go to it over real TLS that
is verified against the authority certificate the server hands out.
"""

import os
import shutil
import signal
import socket
import ssl
import subprocess
import tempfile
import threading
import time

BIN_DIR = os.environ.get("RXWI_BIN_DIR", "")
SERVER_NAME = os.environ.get("RXWI_SERVER_NAME", "rxwi.lan")
TLS_LIBRARIES = ("libssl.so.3", "libcrypto.so.3")
START_TIMEOUT_S = 30


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_demo_folder(parent):
    """A demo Remontix folder made by the project's own demo maker."""
    folder = os.path.join(parent, "remontix")
    subprocess.run([os.path.join(BIN_DIR, "rxwi_make_demo"), folder], check=True,
                   stdout=subprocess.DEVNULL)
    return folder


class Server:
    """One headless rxwi process in a program folder of its own. As a context manager it removes
    the folder (and ends the process) on leaving; start() runs it, stop() ends it with SIGTERM
    and returns its exit code."""

    def __init__(self, remontix_folder, program="rxwi", with_tls_libraries=True, extra_ini=""):
        self.root = tempfile.mkdtemp(prefix="rxwi-blackbox-")
        self.program_folder = os.path.join(self.root, "program")
        os.makedirs(self.program_folder)
        shutil.copy2(os.path.join(BIN_DIR, program), self.program_folder)
        if with_tls_libraries:
            for lib in TLS_LIBRARIES:
                shutil.copy2(os.path.join(BIN_DIR, lib), self.program_folder)
        with open(os.path.join(self.program_folder, "rxwi.ini"), "w", encoding="utf-8") as f:
            f.write(f"[RX]\nPath={remontix_folder}\n{extra_ini}")
        self.program = os.path.join(self.program_folder, program)
        self.port = free_port()
        self.lines = []
        self._lines_changed = threading.Condition()
        self.process = None
        self._output_ended = False
        self._ca_context = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def start(self, wait_for="Server started."):
        self.process = subprocess.Popen(  # pylint: disable=consider-using-with
            [self.program, "--headless", "--port", str(self.port)],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, encoding="utf-8")
        self._reader = threading.Thread(target=self._read_output, daemon=True)
        self._reader.start()
        if wait_for:
            self.wait_for_line(wait_for)

    def _read_output(self):
        for line in self.process.stdout:
            with self._lines_changed:
                self.lines.append(line.rstrip("\n"))
                self._lines_changed.notify_all()
        with self._lines_changed:
            self._output_ended = True
            self._lines_changed.notify_all()

    def wait_for_line(self, text, timeout=START_TIMEOUT_S, start=0):
        """The first log line from index start on that contains text."""
        deadline = time.monotonic() + timeout
        with self._lines_changed:
            while True:
                for line in self.lines[start:]:
                    if text in line:
                        return line
                remaining = deadline - time.monotonic()
                if remaining <= 0 or self._output_ended:
                    raise AssertionError(f"no log line with {text!r}; log:\n" +
                                         "\n".join(self.lines))
                self._lines_changed.wait(min(remaining, 0.5))

    def stop(self, timeout=30):
        if self.process is None:
            return None
        try:
            if self.process.poll() is None:
                self.process.send_signal(signal.SIGTERM)
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise
        finally:
            self._reader.join(timeout)
            self.process.stdout.close()

    # --- talking to it -------------------------------------------------------------------

    def raw_request(self, data, tls=True, verify=True):
        """Sends data as it stands and returns every byte the server sends until it closes."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=30) as raw:
            if not tls:
                return _exchange(raw, data)
            context = self.ca_context() if verify else _unverified_context()
            with context.wrap_socket(raw, server_hostname=SERVER_NAME) as sock:
                return _exchange(sock, data)

    def request(self, method, path, body=b"", headers=()):
        """An HTTP/1.0 request; returns (status, header lines, body)."""
        head = f"{method} {path} HTTP/1.0\r\nHost: {SERVER_NAME}\r\n"
        for line in headers:
            head += line + "\r\n"
        if body or method == "POST":
            head += f"Content-Length: {len(body)}\r\n"
        reply = self.raw_request(head.encode() + b"\r\n" + body)
        return parse_response(reply)

    def ca_context(self):
        """A client context that trusts only the authority certificate from /ca.crt."""
        if self._ca_context is None:
            reply = self.raw_request(b"GET /ca.crt HTTP/1.0\r\n\r\n", verify=False)
            _, _, pem = parse_response(reply)
            context = ssl.create_default_context(cadata=pem.decode("ascii"))
            self._ca_context = context
        return self._ca_context


def _exchange(sock, data):
    sock.sendall(data)
    chunks = []
    while True:
        chunk = sock.recv(65536)
        if not chunk:
            return b"".join(chunks)
        chunks.append(chunk)


def _unverified_context():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    return context


def parse_response(reply):
    """Splits a response into (status, header lines, body); status None when it is empty."""
    if not reply:
        return None, [], b""
    head, sep, body = reply.partition(b"\r\n\r\n")
    if not sep:
        # A request line of two tokens gets the status line and the body only.
        status_line, _, body = reply.partition(b"\r\n")
        return int(status_line.split()[1]), [], body
    lines = head.decode("utf-8").split("\r\n")
    return int(lines[0].split()[1]), lines[1:], body
