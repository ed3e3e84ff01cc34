"""Parsing of "go" as the search sees it: limits that parse, limits that end the line,
search-move lists, and hostile lines followed by a working command."""
import time
import unittest

from driver import EngineTest

START_MOVES = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
               "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"}


class Go(EngineTest):
    OPTIONS = {"OwnBook": "false", "Threads": 1}

    def setUp(self):
        super().setUp()
        self.e.send("position startpos")

    def search(self, command, timeout=60):
        """Sends a go command; returns (deepest 'info depth', best move)."""
        self.e.send(command)
        lines = self.e.read_until("bestmove", timeout)
        depths = [int(l.split()[2]) for l in lines if l.startswith("info depth ")]
        return max(depths or [0]), lines[-1].split()[1]

    def test_limits_and_search_moves(self):
        depth, best = self.search("go depth 3 foo")
        self.assertEqual(depth, 3)
        self.assertIn(best, START_MOVES)
        # An unreadable number ends the line: "nodes" stays unset, depth 2 holds.
        depth, best = self.search("go depth 2 nodes 99999999999 depth 40")
        self.assertEqual(depth, 2)
        _, best = self.search("go depth 3 searchmoves a2a3 h2h3")
        self.assertIn(best, {"a2a3", "h2h3"})
        # The list ends at the first word that is not a legal move.
        _, best = self.search("go depth 3 searchmoves b1a3 e2e5 e2e4")
        self.assertEqual(best, "b1a3")
        _, best = self.search("go depth 2 searchmoves E2E4")  # empty list: every move
        self.assertIn(best, START_MOVES)

    def test_unreadable_number_ends_the_line(self):
        # "infinite" after the bad number is never read: a bare go on an empty clock, which
        # answers by itself.
        self.e.send("go depth 99999999999 infinite")
        self.assertIn(self.e.read_until("bestmove", 60)[-1].split()[1], START_MOVES)
        # "infinite" before it stands, the movetime after it does not: only stop ends it.
        self.e.send("go infinite depth 99999999999 movetime 50")
        time.sleep(0.5)
        during = self.e.sync()  # answered by the search's polling
        self.assertEqual([l for l in during if not l.startswith("info")], [])
        self.e.send("stop")
        self.assertIn(self.e.read_until("bestmove")[-1].split()[1], START_MOVES)
        self.assertEqual(self.e.sync(), [])

    def test_hostile_go_lines(self):
        self.e.send("go depth 1 " + "x " * 500000)
        self.assertIn(self.e.read_until("bestmove", 60)[-1].split()[1], START_MOVES)
        self.e.send(b"go depth 1 \xff\x00 movetime \x01\x02\n")
        self.assertIn(self.e.read_until("bestmove", 60)[-1].split()[1], START_MOVES)
        self.e.send("go depth 1 searchmoves " + "e2e4 " * 1000)
        self.assertEqual(self.e.read_until("bestmove", 60)[-1].split()[1], "e2e4")
        self.assertEqual([l for l in self.e.sync() if not l.startswith("info")], [])


if __name__ == "__main__":
    unittest.main()
