import unittest

from driver import run


class Smoke(unittest.TestCase):
    def test_end_of_input_exits_zero(self):
        status, _, _ = run(input_text="")
        self.assertEqual(status, 0)


if __name__ == "__main__":
    unittest.main()
