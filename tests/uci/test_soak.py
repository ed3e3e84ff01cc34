"""A short seeded soak: one engine process driven like a GUI (tests/soak/soak.py) with one
and with eight threads. `make soak` runs the long version."""
import os
import sys
import unittest

import driver

sys.path.insert(0, os.path.join(driver.ROOT, "tests", "soak"))
import soak  # noqa: E402

# Seconds per run; the sanitizer build gets as long, with lighter searches.
SECONDS = float(os.environ.get("SOAK_SECONDS", "8"))


class ShortSoak(unittest.TestCase):
    def run_soak(self, threads, seed):
        r = soak.soak(driver.BIN, threads, SECONDS, 10 ** 9, seed, driver.LIGHT)
        self.assertGreater(r["searches"], 5, r)

    def test_one_thread(self):
        self.run_soak(1, 11)

    def test_eight_threads(self):
        self.run_soak(8, 12)


if __name__ == "__main__":
    unittest.main()
