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

    def test_move_lists(self):
        # (commands, FEN afterwards); every command runs in the same process, in order.
        cases = [
            (["position startpos moves e2e4 e7e5"],
             "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -"),
            (["ucinewgame"], START),
            # An illegal move ends the list: nothing after it is played.
            (["position startpos moves e2e4 e2e4 d7d5"],
             "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"),
            (["position startpos moves E2E4"], START),
            (["position fen 8/8/8/8/8/8/8/K6k w - - 0 1 moves a1b2 h1g1"], "8/8/8/8/8/8/1K6/6k1 w - -"),
            (["position startpos moves e2e4 e7e5", "flip"],
             "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"),
        ]
        for commands, fen in cases:
            self.assertEqual(self.s.answer(*commands), [], commands)
            self.assertEqual(self.s.fen(), fen, commands)

    def test_chess960_option_selects_castling_notation(self):
        fen = "position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves "
        self.s.answer(fen + "e1h1")
        self.assertEqual(self.s.fen().split()[0], "r3k2r/8/8/8/8/8/8/R3K2R")
        self.s.answer(fen + "e1g1")
        self.assertEqual(self.s.fen().split()[0], "r3k2r/8/8/8/8/8/8/R4RK1")
        self.s.answer("setoption name UCI_Chess960 value true", fen + "e1h1")
        self.assertEqual(self.s.fen().split()[0], "r3k2r/8/8/8/8/8/8/R4RK1")

    def test_long_move_lists(self):
        # 400 reversible moves: far more plies than any search, none resetting the 50-move count.
        shuffle = " g1f3 g8f6 f3g1 f6g8" * 100
        self.s.answer("position startpos moves" + shuffle)
        self.assertEqual(self.s.fen(), START)
        self.s.answer("position startpos moves e2e4 e7e5" + shuffle + " g1f3")
        self.assertEqual(self.s.fen(),
                         "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq -")
        # A megabyte of moves stops at the first illegal one.
        self.s.answer("position startpos moves" + " e2e4" * 200000)
        self.assertEqual(self.s.fen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -")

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
