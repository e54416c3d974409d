"""The built program as a workshop runs it: headless start-up, photo page, lookups, uploads."""

import concurrent.futures
import base64
import os
import sqlite3
import subprocess
import tempfile
import unittest

from rxwi_harness import BIN_DIR, Server, make_demo_folder

SOURCE_DIR = os.environ.get("RXWI_SOURCE_DIR", "")
FIXED_HEADER_NAMES = ["Server", "Content-length", "Connection", "Date"]


def content_file(name):
    with open(os.path.join(SOURCE_DIR, "src", "storage", "content", name), "rb") as f:
        return f.read()


def upload_body(rpr_id, image):
    return (f"RprID={rpr_id}\nIMAGE DATA:data:image/jpeg;base64,".encode() +
            base64.b64encode(image))


def header_names(headers):
    return [line.split(":", 1)[0] for line in headers]


class PhotoFlowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.remontix = make_demo_folder(cls.tmp.name)
        cls.server = Server(cls.remontix)
        cls.server.start()

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__(None, None, None)
        cls.tmp.cleanup()

    def lookup(self, number):
        status, headers, body = self.server.request("POST", "/", f"FindRprN={number}".encode())
        self.assertEqual(status, 200)
        self.assertEqual(headers[0], "Content-type: Text/HTML")
        return body

    def photo_folder(self, name):
        return os.path.join(self.remontix, "Files", "Rpr", name)

    def test_photo_page_icon_and_certificate_are_served(self):
        status, headers, body = self.server.request("GET", "/")
        self.assertEqual(status, 200)
        self.assertEqual(header_names(headers), ["Content-type"] + FIXED_HEADER_NAMES)
        self.assertEqual(body, content_file("index.htm"))

        status, headers, body = self.server.request("GET", "/FAVICON.ICO")
        self.assertEqual((status, headers[0]), (200, "Content-type: image/vnd.microsoft.icon"))
        self.assertEqual(body, content_file("favicon.ico"))

        status, headers, body = self.server.request("GET", "/CA.crt")
        self.assertEqual(status, 200)
        self.assertEqual(headers[:2], [
            "Content-type: application/octet-stream",
            'Content-Disposition: attachment; filename="zeltasrv_CA.crt"'])
        self.assertTrue(body.startswith(b"-----BEGIN CERTIFICATE-----\n"))

    def test_unmatched_requests_get_500_without_dispatcher_headers(self):
        for method, path in [("HEAD", "/"), ("get", "/"), ("GET", "/index.htm"),
                             ("GET", "/?a=1"), ("GET", "/favicon.ico?v=2")]:
            with self.subTest(method=method, path=path):
                status, headers, body = self.server.request(method, path)
                self.assertEqual(status, 500)
                self.assertEqual(header_names(headers), FIXED_HEADER_NAMES)
                self.assertIn("Content-length: 0", headers)
                self.assertEqual(body, b"")

    def test_lookups(self):
        for number, answer in [("57", b"1"), ("99999", b"null"), ("%41%42", b"2"),
                               ("5%2", b"6")]:
            with self.subTest(number=number):
                self.assertEqual(self.lookup(number), answer + b"\r\n")
        self.server.wait_for_line("Find repair (AB) = 2")

    def test_uploads_land_in_the_job_folder_with_the_sent_bytes(self):
        for rpr_id, folder in [("007", "7"), ("-5", "-5")]:
            image = os.urandom(5000) + rpr_id.encode()
            status, _, body = self.server.request("POST", "/", upload_body(rpr_id, image))
            self.assertEqual(status, 200)
            text = body.decode()
            self.assertRegex(text, r"^File wi_\d{4}-\d\d-\d\d \d\d-\d\d-\d\d \d{3}\.jpg saved\.\r\n$")
            name = text[len("File "):-len(" saved.\r\n")]
            with open(os.path.join(self.photo_folder(folder), name), "rb") as f:
                self.assertEqual(f.read(), image)

    def test_folder_that_cannot_be_made_is_answered_with_an_error(self):
        # A plain file where the job's folder belongs: no user, root included, can make it.
        os.makedirs(self.photo_folder(""), exist_ok=True)
        with open(self.photo_folder("9"), "w"):
            pass
        status, _, body = self.server.request("POST", "/", upload_body("9", b"abc"))
        self.assertEqual(status, 200)
        expected = "Error:  Cannot create directory " + self.photo_folder("9") + os.sep
        self.assertEqual(body.decode(), expected + "\r\n")
        self.assertIn("[e]", self.server.wait_for_line(expected))

    def test_twenty_concurrent_uploads_are_all_saved(self):
        jobs = {str(100 + i): os.urandom(200_000) for i in range(20)}
        with concurrent.futures.ThreadPoolExecutor(len(jobs)) as pool:
            replies = list(pool.map(
                lambda job: self.server.request("POST", "/", upload_body(job, jobs[job])), jobs))
        self.assertTrue(all(status == 200 and body.startswith(b"File ")
                            for status, _, body in replies), replies)
        for job, image in jobs.items():
            names = os.listdir(self.photo_folder(job))
            self.assertEqual(len(names), 1, names)
            with open(os.path.join(self.photo_folder(job), names[0]), "rb") as f:
                self.assertEqual(f.read(), image)

    def test_request_after_a_database_error_is_served(self):
        database = os.path.join(self.remontix, "rmntx.mdb")
        with sqlite3.connect(database) as db:
            db.execute("ALTER TABLE Dvc RENAME TO DvcAway")
        try:
            mark = len(self.server.lines)
            status, _, _ = self.server.request("POST", "/", b"FindRprN=57")
            self.assertIsNone(status, "a database error gets no answer")
            self.assertIn("[e]", self.server.wait_for_line("Dvc", start=mark))
        finally:
            with sqlite3.connect(database) as db:
                db.execute("ALTER TABLE DvcAway RENAME TO Dvc")
        self.assertEqual(self.lookup("57"), b"1\r\n")


class ServiceTest(unittest.TestCase):
    def test_sigterm_stops_cleanly_and_saves_the_folder(self):
        with tempfile.TemporaryDirectory() as tmp:
            remontix = make_demo_folder(tmp)
            with Server(remontix) as server:
                server.start()
                self.assertEqual(server.stop(), 0)
                self.assertTrue(server.lines[-1].endswith("[i] Server stopped."))
                self.assertTrue(server.lines[-2].endswith("[i] Closing database... "))
                with open(os.path.join(server.program_folder, "rxwi.ini"), encoding="utf-8") as f:
                    self.assertIn(f"Path={remontix}", f.read())

    def test_without_tls_libraries_the_service_does_not_start(self):
        with tempfile.TemporaryDirectory() as tmp:
            remontix = make_demo_folder(tmp)
            with Server(remontix, with_tls_libraries=False) as server:
                server.start(wait_for=None)
                self.assertEqual(server.process.wait(30), 1)
                server.wait_for_line("SSL lib. not loaded")
                log = "\n".join(server.lines)
                self.assertIn("[e] SSL util lib. not loaded", log)
                self.assertNotIn("Ready to start.", log)
                self.assertNotIn("Auto start enabled...", log)

    def test_missing_database_is_a_failed_start(self):
        with tempfile.TemporaryDirectory() as tmp:
            with Server(os.path.join(tmp, "nowhere")) as server:
                server.start(wait_for=None)
                self.assertEqual(server.process.wait(30), 1)
                server.wait_for_line("[e] Error ")
                self.assertFalse(os.path.exists(os.path.join(tmp, "nowhere", "rmntx.mdb")))


if __name__ == "__main__":
    unittest.main()
