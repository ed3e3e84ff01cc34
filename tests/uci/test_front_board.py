"""The command loop's board commands: position set-up with its move list, ucinewgame, flip,
key and d, and how malformed or oversized set-up lines are survived."""
import unittest

from driver import Engine

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"


class BoardSession:
    def __init__(self):
        self.e = Engine()
        self.e.sync()  # past the banner

    def fen(self):
        self.e.send("d")
        lines = self.e.sync()
        fens = [l[len("Fen is: "):] for l in lines if l.startswith("Fen is: ")]
        assert len(fens) == 1, lines
        return fens[0]

    def answer(self, *commands):
        for c in commands:
            self.e.send(c)
        return self.e.sync()


class Position(unittest.TestCase):
    def setUp(self):
        self.s = BoardSession()

    def tearDown(self):
        self.assertEqual(self.s.e.quit(), 0)
        self.s.e.__exit__()

    def test_set_up_commands(self):
        # (commands, FEN afterwards); every command runs in the same process, in order.
        cases = [
            ([], START),
            (["position startpos e2e4"], START),  # the word after startpos is dropped
            (["position fen 8/8/8/8/8/8/8/K6k w - - 0 1"], "8/8/8/8/8/8/8/K6k w - -"),
            (["position foo", "position"], "8/8/8/8/8/8/8/K6k w - -"),
            (["ucinewgame"], START),
            (["position fen rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2",
              "flip"], "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"),
            (["position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1 moves"],
             "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"),
        ]
        for commands, fen in cases:
            self.assertEqual(self.s.answer(*commands), [], commands)
            self.assertEqual(self.s.fen(), fen, commands)

    def test_key_is_hexadecimal_only_for_key(self):
        self.s.answer("position fen rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 1")
        out = self.s.answer("key")
        self.assertEqual([l.split(":")[0] for l in out], ["key", "material key", "pawn key"])
        keys = [l.split(": ")[1] for l in out]
        for k in keys:
            self.assertRegex(k, r"^[0-9a-f]+$")
            self.assertTrue(k == "0" or not k.startswith("0"), k)
        self.s.e.send("d")
        shown = [l for l in self.s.e.sync() if l.startswith("Key is: ")]
        self.assertEqual(shown, ["Key is: %d" % int(keys[0], 16)])

    def test_junk_set_up_lines(self):
        self.s.e.send(b"position fen \xff\x00\x01 moves e2e4\n")
        self.s.e.send("position fen " + "x" * 100000)
        self.s.e.send("position " + "startpos " * 100000)
        self.s.e.sync()
        self.s.answer("position startpos")
        self.assertEqual(self.s.fen(), START)


if __name__ == "__main__":
    unittest.main()
