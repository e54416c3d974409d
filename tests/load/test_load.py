"""The program under load and faults, on loopback only.

500 connections at once mix idle clients, slow senders, clients that close in the middle of a
photo, malformed requests and plain TCP on the TLS port, while well-formed lookups and uploads
keep being answered. Afterwards every worker has ended within the receive time-out, no partial
photo exists and the process is back to its starting memory. The database taken away and given
back while the server runs costs the requests in between their answer, not the server.

The server is rxwi_load_server: the program with a receive time-out of two seconds.
"""

import asyncio
import base64
import os
import re
import ssl
import tempfile
import time
import unittest

from rxwi_harness import SERVER_NAME, Server, make_demo_folder, parse_response

RECEIVE_TIMEOUT_S = 2.0  # rxwi_load_server's receive time-out
PER_FAULT_KIND = 100     # five kinds: 500 connections at once
WELL_FORMED_LOOKUPS = 40
WELL_FORMED_UPLOADS = 20
UPLOAD_BYTES = 100_000
# How long a client waits for the server before the test counts it as hung.
CLIENT_LIMIT_S = 60
# What the process may keep over its starting resident size once the load is over.
MEMORY_SLACK_KB = 12 * 1024
# The listener's accept poll is a second; the memory is given back after an idle one.
IDLE_TRIM_LIMIT_S = 5
PHOTO_NAME = re.compile(r"^wi_\d{4}-\d\d-\d\d \d\d-\d\d-\d\d \d{3}\.jpg$")


def client_context():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    return context


CONTEXT = client_context()


def resident_kb(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS")


def thread_count(pid):
    return len(os.listdir(f"/proc/{pid}/task"))


def upload_body(rpr_id, image):
    return (f"RprID={rpr_id}\nIMAGE DATA:data:image/jpeg;base64,".encode() +
            base64.b64encode(image))


def post(body):
    return (b"POST / HTTP/1.0\r\nHost: " + SERVER_NAME.encode() +
            f"\r\nContent-Length: {len(body)}\r\n\r\n".encode() + body)


async def open_connection(port, tls):
    return await asyncio.wait_for(asyncio.open_connection(
        "127.0.0.1", port, ssl=CONTEXT if tls else None,
        server_hostname=SERVER_NAME if tls else None), CLIENT_LIMIT_S)


async def read_to_end(reader):
    """Everything until the server closes; a reset or a TLS error also ends it."""
    chunks = []
    try:
        while chunk := await asyncio.wait_for(reader.read(65536), CLIENT_LIMIT_S):
            chunks.append(chunk)
    except (ConnectionError, ssl.SSLError):
        pass
    return b"".join(chunks)


# --- the clients -------------------------------------------------------------------------

async def request(port, data):
    reader, writer = await open_connection(port, tls=True)
    writer.write(data)
    await writer.drain()
    reply = await read_to_end(reader)
    writer.close()
    return parse_response(reply)


async def wait_closed_by_server(reader):
    started = time.monotonic()
    reply = await read_to_end(reader)
    return reply, time.monotonic() - started


async def idle(port):
    """Connects and sends nothing: the handshake's time limit ends it."""
    reader, writer = await open_connection(port, tls=False)
    reply, _ = await wait_closed_by_server(reader)
    writer.close()
    return reply


async def slow_sender(port):
    """Sends a request a few bytes at a time, then stalls before the body is complete."""
    reader, writer = await open_connection(port, tls=True)
    writer.write(b"POST / HTTP/1.0\r\nContent-Length: 1000\r\n\r\n")
    for _ in range(3):
        await asyncio.sleep(RECEIVE_TIMEOUT_S / 4)
        writer.write(b"FindRprN=5")
        await writer.drain()
    reply, _ = await wait_closed_by_server(reader)
    writer.close()
    return reply


async def closes_mid_body(port, rpr_id):
    """Announces a photo of 200 KB, sends a quarter of it and hangs up."""
    _, writer = await open_connection(port, tls=True)
    body = upload_body(rpr_id, os.urandom(150_000))
    writer.write(post(body)[:60_000])
    await writer.drain()
    writer.close()
    return b""


MALFORMED = [b"\r\n", b"GET\r\n\r\n", b"GET / FOO/1.0\r\n\r\n", b" / HTTP/1.0\r\n\r\n",
             b"GET / HTTP/1.0\r\nContent-Length: 5\r\n\r\n"]  # the last one never sends its body


async def malformed(port, index):
    reader, writer = await open_connection(port, tls=True)
    writer.write(MALFORMED[index % len(MALFORMED)])
    await writer.drain()
    reply, _ = await wait_closed_by_server(reader)
    writer.close()
    return reply


async def plain_tcp(port):
    reader, writer = await open_connection(port, tls=False)
    writer.write(b"GET / HTTP/1.0\r\n\r\n")
    await writer.drain()
    reply, _ = await wait_closed_by_server(reader)
    writer.close()
    return reply


class LoadAndFaultTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.remontix = make_demo_folder(cls.tmp.name)
        cls.server = Server(cls.remontix, program="rxwi_load_server")
        cls.server.start()
        cls.pid = cls.server.process.pid

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__(None, None, None)
        cls.tmp.cleanup()

    def run_async(self, coroutine):
        return asyncio.run(coroutine)

    def lookup(self, number):
        return self.run_async(request(self.server.port, post(f"FindRprN={number}".encode())))

    def photo_folder(self, rpr_id):
        return os.path.join(self.remontix, "Files", "Rpr", str(rpr_id))

    def wait_for_threads(self, count, limit_s):
        deadline = time.monotonic() + limit_s
        while thread_count(self.pid) > count and time.monotonic() < deadline:
            time.sleep(0.1)
        return thread_count(self.pid)

    async def well_formed(self, port, images):
        lookups = [request(port, post(b"FindRprN=57")) for _ in range(WELL_FORMED_LOOKUPS)]
        uploads = [request(port, post(upload_body(rpr_id, image)))
                   for rpr_id, image in images.items()]
        return await asyncio.gather(*lookups), await asyncio.gather(*uploads)

    async def load(self, port, images, peak):
        async def watch_threads():
            while True:
                peak.append(thread_count(self.pid))
                await asyncio.sleep(0.05)

        watcher = asyncio.create_task(watch_threads())
        faults = ([idle(port) for _ in range(PER_FAULT_KIND)] +
                  [slow_sender(port) for _ in range(PER_FAULT_KIND)] +
                  [closes_mid_body(port, 900) for _ in range(PER_FAULT_KIND)] +
                  [malformed(port, i) for i in range(PER_FAULT_KIND)] +
                  [plain_tcp(port) for _ in range(PER_FAULT_KIND)])
        fault_replies = asyncio.gather(*faults)
        await asyncio.sleep(0.2)  # the faults are connecting; the real work arrives among them
        answered = await self.well_formed(port, images)
        replies = await fault_replies
        watcher.cancel()
        return answered, replies

    def test_mixed_faults_leave_no_thread_photo_or_memory_behind(self):
        port = self.server.port
        warm_images = {100 + i: os.urandom(UPLOAD_BYTES) for i in range(5)}
        self.run_async(self.well_formed(port, warm_images))
        idle_threads = self.wait_for_threads(0, 2 * RECEIVE_TIMEOUT_S)
        start_kb = resident_kb(self.pid)

        images = {200 + i: os.urandom(UPLOAD_BYTES) for i in range(WELL_FORMED_UPLOADS)}
        peak = []
        started = time.monotonic()
        (lookups, uploads), fault_replies = self.run_async(self.load(port, images, peak))
        took = time.monotonic() - started

        self.assertEqual([r[0] for r in lookups], [200] * WELL_FORMED_LOOKUPS)
        self.assertTrue(all(body == b"1\r\n" for _, _, body in lookups), lookups[:3])
        for (status, _, body), (rpr_id, image) in zip(uploads, images.items()):
            self.assertEqual(status, 200)
            self.assertRegex(body, rb"^File wi_.*\.jpg saved\.\r\n$")
            names = os.listdir(self.photo_folder(rpr_id))
            self.assertEqual(len(names), 1, names)
            with open(os.path.join(self.photo_folder(rpr_id), names[0]), "rb") as f:
                self.assertEqual(f.read(), image)
        # No fault got an HTTP answer: idle and stalled clients were timed out, broken
        # requests closed, and plain TCP on the TLS port got at most a TLS alert.
        self.assertFalse([r for r in fault_replies if r.startswith(b"HTTP")])
        self.assertGreaterEqual(max(peak), 200, "the faults were not served at the same time")

        # Every worker ends within the receive time-out of its last wait.
        self.assertEqual(self.wait_for_threads(idle_threads, RECEIVE_TIMEOUT_S + 8),
                         idle_threads)
        # No partial photo: the broken uploads left nothing, the others only whole files.
        self.assertFalse(os.path.exists(self.photo_folder(900)))
        for folder, _, names in os.walk(os.path.join(self.remontix, "Files")):
            for name in names:
                self.assertRegex(name, PHOTO_NAME, os.path.join(folder, name))
        # The listener gives freed memory back after a second without connections.
        deadline = time.monotonic() + IDLE_TRIM_LIMIT_S
        while resident_kb(self.pid) > start_kb + MEMORY_SLACK_KB and time.monotonic() < deadline:
            time.sleep(0.1)
        end_kb = resident_kb(self.pid)
        self.assertLessEqual(end_kb, start_kb + MEMORY_SLACK_KB,
                             f"resident {start_kb} KB before, {end_kb} KB after")
        log = "\n".join(self.server.lines)
        self.assertNotIn("Cannot start a connection worker", log)
        print(f"\n500 faults with {WELL_FORMED_LOOKUPS} lookups and {WELL_FORMED_UPLOADS} "
              f"uploads in {took:.1f} s; threads: idle {idle_threads}, peak {max(peak)}; "
              f"resident {start_kb} KB before, {end_kb} KB after")

    def test_database_taken_away_and_given_back(self):
        database = os.path.join(self.remontix, "rmntx.mdb")
        self.assertEqual(self.lookup("57")[2], b"1\r\n")

        # Unlinked: SQLite keeps reading the file it holds open, so lookups are still served
        # until the program is restarted.
        os.rename(database, database + ".away")
        try:
            self.assertEqual(self.lookup("57")[2], b"1\r\n")
        finally:
            os.rename(database + ".away", database)

        # Its content gone (emptied in place, as a failed copy over it leaves it): requests get
        # no answer and an error line; given back, requests are served again.
        with open(database, "rb") as f:
            content = f.read()
        mark = len(self.server.lines)
        with open(database, "r+b") as f:
            f.truncate(0)
        try:
            for _ in range(3):
                self.assertIsNone(self.lookup("57")[0], "a database error gets no answer")
            self.assertIn("[e]", self.server.wait_for_line("Dvc", start=mark))
        finally:
            with open(database, "r+b") as f:
                f.write(content)
        self.assertEqual(self.lookup("57")[2], b"1\r\n")


if __name__ == "__main__":
    unittest.main()
