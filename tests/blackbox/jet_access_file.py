"""The built program serving a workshop's real Access (Jet 4) database over HTTPS, while the
desktop program keeps changing the file underneath."""

import os
import tempfile
import unittest

from rxwi_harness import Server

SOURCE_DIR = os.environ.get("RXWI_SOURCE_DIR", "")
FIXTURES_DIR = os.environ.get("RXWI_FIXTURES_DIR") or os.path.join(
    SOURCE_DIR, os.pardir, "shared", "fixtures")


def fixture(name):
    with open(os.path.join(FIXTURES_DIR, name), "rb") as f:
        return f.read()


def replace_content(path, content):
    """Rewrites the file in place, as the desktop program does."""
    with open(path, "r+b") as f:
        f.write(content)
        f.truncate()


class AccessFileTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.small = fixture("remontix-jet4-small.mdb")
        cls.large = fixture("remontix-jet4-20k.mdb")

    def setUp(self):
        tmp = tempfile.TemporaryDirectory()  # pylint: disable=consider-using-with
        self.addCleanup(tmp.cleanup)
        remontix = os.path.join(tmp.name, "remontix")
        os.makedirs(remontix)
        self.database = os.path.join(remontix, "rmntx.mdb")
        with open(self.database, "wb") as f:
            f.write(self.small)
        self.server = Server(remontix)
        self.addCleanup(self.server.__exit__, None, None, None)
        self.server.start()

    def lookup(self, number):
        """The answer to a repair lookup; None when the server closes without one."""
        status, _, body = self.server.request("POST", "/", f"FindRprN={number}".encode())
        if status is None:
            return None
        self.assertEqual(status, 200)
        return body.decode()

    def test_lookups_give_the_jobs_of_the_file(self):
        self.server.wait_for_line("Open database " + self.database)
        for number, answer in [("57", "1"), ("AB", "2"), ("ab", "2"), ("77", "4"), ("52", "6"),
                               ("Z-9", "3"), ("20999", "null")]:
            with self.subTest(number=number):
                self.assertEqual(self.lookup(number), answer + "\r\n")

    def test_file_replaced_while_running_is_read_by_the_next_request(self):
        self.assertEqual(self.lookup("20999"), "null\r\n")
        replace_content(self.database, self.large)
        self.assertEqual(self.lookup("20999"), "20006\r\n")
        self.assertEqual(self.lookup("57"), "1\r\n")

    def test_cut_file_gets_no_answer_until_restored(self):
        self.assertEqual(self.lookup("57"), "1\r\n")
        for cut in (self.small[:150000], self.small[:44 * 4096]):
            with self.subTest(size=len(cut)):
                seen = len(self.server.lines)
                replace_content(self.database, cut)
                self.assertIsNone(self.lookup("57"))
                line = self.server.wait_for_line("Cannot read " + self.database + ": ",
                                                 start=seen)
                self.assertIn(" [e] ", line)
        replace_content(self.database, self.small)
        self.assertEqual(self.lookup("57"), "1\r\n")
        self.assertEqual(self.lookup("AB"), "2\r\n")


if __name__ == "__main__":
    unittest.main()
