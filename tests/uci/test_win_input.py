"""The Windows input reader on the pipes a Windows GUI makes: a zero-length write and a
message longer than the reader's buffer are data, not the end of the input; a closed
writer and the end of a file are. A pipe from this (Linux) test carries neither, so
tests/win/input_test.cpp makes the pipes inside the Windows program and drives the reader
of src/misc.cpp there. Runs when the binary under test is a Windows one (make test-cross),
with the cross compiler WIN_CXX names, under the same runner as the engine."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from driver import BIN, ROOT, RUNNER

WIN_CXX = os.environ.get("WIN_CXX") or "x86_64-w64-mingw32-g++-posix"


@unittest.skipUnless(BIN.lower().endswith(".exe"), "tests the Windows build's input reader")
@unittest.skipIf(shutil.which(WIN_CXX) is None, "%s is not installed" % WIN_CXX)
class WindowsInputReader(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="varnock-win-input-")
        cls.exe = os.path.join(cls.dir, "input_test.exe")
        subprocess.run([WIN_CXX, "-std=c++17", "-O1", "-static", "-I" + os.path.join(ROOT, "src"),
                        "-o", cls.exe, os.path.join(ROOT, "tests", "win", "input_test.cpp"),
                        os.path.join(ROOT, "src", "misc.cpp")], check=True, timeout=300)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_pipes_and_files(self):
        env = dict(os.environ, WINEDEBUG=os.environ.get("WINEDEBUG", "-all"))
        for mode in ("message", "anonymous", "file"):
            with self.subTest(mode=mode):
                r = subprocess.run(RUNNER + [self.exe, mode], stdin=subprocess.DEVNULL,
                                   capture_output=True, text=True, env=env, timeout=120)
                m = re.search(r"^(\d+) passed, (\d+) failed", r.stdout, re.M)
                self.assertTrue(m, (r.returncode, r.stdout[-2000:], r.stderr[-2000:]))
                self.assertEqual(m.group(2), "0", r.stdout[-2000:])
                self.assertGreater(int(m.group(1)), 0)
                self.assertEqual(r.returncode, 0, r.stdout[-2000:])


if __name__ == "__main__":
    unittest.main()
