"""Faults that fuzzing and soaking found, replayed over the protocol on the real binary."""
import os
import unittest

import chessrules
import driver

BOOKS = os.path.join(driver.DATA, "books")


class FuzzRegressions(unittest.TestCase):
    def test_book_move_respects_searchmoves(self):
        # This book has only 1...c5 after 1.e4; a search restricted to other moves must not
        # answer with it, and an allowed book move is still taken from the book.
        with driver.Engine() as e:
            e.send("setoption name OwnBook value true")
            e.send("setoption name Book File value " + os.path.join(BOOKS, "weights-5-10-10.bin"))
            e.send("position startpos moves e2e4")
            e.send("go depth 2 searchmoves a7a6 g7g5")
            best = e.read_until("bestmove ", 30)[-1].split()[1]
            self.assertIn(best, ("a7a6", "g7g5"))
            e.send("go depth 2 searchmoves a7a6 c7c5")
            lines = e.read_until("bestmove ", 30)
            self.assertEqual(lines[-1], "bestmove c7c5")
            self.assertFalse(any(l.startswith("info depth") for l in lines))
            self.assertEqual(e.quit(), 0)

    def test_weakened_search_stopped_in_its_first_iteration_still_moves(self):
        # With the handicap on, a search stopped before any root move had a score (here by
        # a one-node budget; a negative clock does the same) answered "bestmove (none)".
        with driver.Engine() as e:
            e.send("setoption name Skill Level value 0")
            for fen in ("startpos", "fen 7k/8/8/8/8/8/8/K6R b - - 0 1"):
                e.send("position " + fen)
                e.send("go nodes 1")
                best = e.read_until("bestmove ", 30)[-1].split()[1]
                self.assertNotEqual(best, "(none)", fen)
                e.send("go wtime -5 nodes 400")
                self.assertNotEqual(e.read_until("bestmove ", 30)[-1].split()[1], "(none)", fen)
            self.assertEqual(e.quit(), 0)

    def test_search_of_a_board_of_queens_keeps_its_windows_in_range(self):
        # The evaluation of seven queens stands at the edge of the mate range; razoring and
        # the shallower try of a losing capture lowered a bound from there past
        # -VALUE_INFINITE (the sanitizer build's assertions stop on it).
        fen = "QQNQqQQQ/QRRBBN2/8/8/8/3k4/8/4K3 b - - 0 1"
        with driver.Engine() as e:
            e.send("position fen " + fen)
            e.send("go nodes 3000")
            best = e.read_until("bestmove ", 60)[-1].split()[1]
            self.assertIn(best, chessrules.Board(fen).legal_moves())
            self.assertEqual(e.quit(), 0)

    def test_castling_text_of_king_off_e_file(self):
        # Chess960 set-up played with the flag off: castling f1h1 and the king step f1g1
        # are different moves and keep different texts.
        fen = "1nbqkb2/4pp1r/4r2n/ppPp2p1/PP2PP2/7N/2P4P/QBBNRK1R w KQ - 0 14"
        with driver.Engine() as e:
            e.send("position fen %s moves f1h1" % fen)
            e.send("d")
            out = e.sync()
            self.assertIn("Fen is: 1nbqkb2/4pp1r/4r2n/ppPp2p1/PP2PP2/7N/2P4P/QBBNRRK1 b - -", out)
            e.send("position fen %s moves f1g1" % fen)
            e.send("d")
            out = e.sync()
            self.assertIn("Fen is: 1nbqkb2/4pp1r/4r2n/ppPp2p1/PP2PP2/7N/2P4P/QBBNR1KR b - -", out)
            self.assertEqual(e.quit(), 0)


if __name__ == "__main__":
    unittest.main()
