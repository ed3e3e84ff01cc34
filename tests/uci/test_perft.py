"""The perft console command: its three-line report, depths 0 and 1, positions set up
with moves and in Chess960, and the command position left as it was."""
import re
import unittest

from driver import LIGHT, EngineTest


class Perft(EngineTest):
    def perft(self, setup, plies):
        """Runs "perft" after the set-up commands; returns the report lines."""
        for c in setup:
            self.e.send(c)
        self.e.send("perft %d" % plies)
        return self.e.sync(timeout=60)

    def count(self, setup, plies):
        lines = self.perft(setup, plies)
        nodes = [l for l in lines if l.startswith("Nodes ")]
        self.assertEqual(len(nodes), 1, lines)
        return int(nodes[0][len("Nodes "):])

    def fen(self):
        self.e.send("d")
        return [l for l in self.e.sync() if l.startswith("Fen is: ")][0]

    def test_report_format(self):
        lines = self.perft(["position startpos"], 3)
        # An empty line, then the count, the time and the speed.
        self.assertEqual(len(lines), 4, lines)
        self.assertEqual(lines[0], "")
        self.assertEqual(lines[1], "Nodes 8902")
        self.assertRegex(lines[2], r"^Time \(ms\) \d+$")
        self.assertRegex(lines[3], r"^Nodes/second \d+$")

    def test_counts(self):
        kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
        cases = [
            (["position startpos"], 1, 20),
            (["position startpos"], 0, 20),  # the last ply comes from the move list
            (["position startpos"], -1, 20),  # ...as for any depth below one
            (["position startpos"], -2147483648, 20),  # which used to overflow in half plies
            (["position startpos moves e2e4 e7e5 g1f3"], 1, 29),
            (["position fen " + kiwipete], 2, 2039),
            (["position fen " + kiwipete], 3 if LIGHT else 4, 97862 if LIGHT else 4085603),
            # Checkmated and stalemated sides have no moves at any depth.
            (["position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"], 3, 0),
            (["position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"], 2, 0),
        ]
        for setup, plies, expected in cases:
            with self.subTest(setup=setup, plies=plies):
                self.assertEqual(self.count(setup, plies), expected)

    def test_chess960(self):
        # Kings on g1/g8 castle by moving only the rook (g1h1), a geometry standard
        # chess never has.
        fen = "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1"
        setup = ["setoption name UCI_Chess960 value true", "position fen " + fen]
        self.assertEqual(self.count(setup, 3), 9006)

    def test_position_unchanged(self):
        setup = "position fen r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1"
        self.e.send(setup)
        before = self.fen()
        self.count([], 3)
        self.assertEqual(self.fen(), before)


if __name__ == "__main__":
    unittest.main()
