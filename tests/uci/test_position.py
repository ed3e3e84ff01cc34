"""The position command and the board commands as a GUI drives them: set-up with its move
list, ucinewgame, flip, key and d, rejected FENs and set-ups that keep the previous
position, illegal moves in the list, move lists longer than the key history, and malformed
or oversized set-up lines."""
import unittest

from driver import EngineTest

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"


class PositionCommand(EngineTest):
    def perft1(self):
        lines = self.answer("perft 1")
        return int([l for l in lines if l.startswith("Nodes ")][0].split()[1])

    def test_moves_and_board_print(self):
        lines = self.answer("position startpos moves e2e4 e7e5", "d")
        self.assertEqual(lines[0], "")
        self.assertEqual(lines[1], "+---+---+---+---+---+---+---+---+")
        self.assertEqual(lines[2], "|=r=|=n=|=b=|=q=|=k=|=b=|=n=|=r=|")
        self.assertEqual(lines[8], "| . |   | . |   |=p=|   | . |   |")  # rank 5
        self.assertEqual(lines[10], "|   | . |   | . | P | . |   | . |")  # rank 4
        self.assertEqual(lines[16], "| R | N | B | Q | K | B | N | R |")
        self.assertEqual(lines[18], "Fen is: rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -")
        self.assertRegex(lines[19], r"^Key is: \d+$")
        self.assertEqual(len(lines), 20)

    def test_rejected_fen_keeps_the_previous_position(self):
        self.answer("position startpos moves e2e4")
        kept = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"
        bad = [
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",  # syntax
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNZ w KQkq - 0 1",  # piece letter
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w kq - 0 1",    # no white king
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBKKBNR w kq - 0 1",    # two white kings
            "rnbqkbnP/pppppppp/8/8/8/8/PPPPPPP1/RNBQKBNR w KQq - 0 1",   # pawn on the last rank
            "4k2R/8/8/8/8/8/8/4K2R w K - 0 1",                           # side not to move in check
        ]
        for fen in bad:
            # The moves after a rejected FEN belong to that FEN and are not played.
            out = self.answer("position fen %s moves e7e5" % fen)
            self.assertEqual(out, ["Error in FEN string: %s " % fen], fen)
            self.assertEqual(self.fen(), kept, fen)

    def test_illegal_move_ends_the_list(self):
        out = self.answer("position startpos moves e2e4 e7e5 e1e3 g1f3")
        self.assertEqual(out, [])
        self.assertEqual(self.fen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -")
        self.answer("position startpos moves e2e4 E7E5 e7e5")
        self.assertEqual(self.fen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -")

    def test_thousand_reversible_moves(self):
        cycle = "g1f3 g8f6 f3g1 f6g8 "
        self.answer("position startpos moves " + cycle * 250 + "b1c3")
        self.assertEqual(self.fen(), "rnbqkbnr/pppppppp/8/8/8/2N5/PPPPPPPP/R1BQKBNR b KQkq -")
        self.assertEqual(self.perft1(), 20)
        # The same from a FEN with its own counters.
        fen = "7k/8/8/8/8/8/8/R6K w - - 0 1"
        self.answer("position fen %s moves %s" % (fen, "a1a2 h8g8 a2a1 g8h8 " * 30))
        self.assertEqual(self.fen(), "7k/8/8/8/8/8/8/R6K w - -")
        self.assertEqual(self.perft1(), 16)

    def test_chess960_castling_letters(self):
        self.answer("setoption name UCI_Chess960 value true",
                    "position fen rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1 moves b1a1")
        self.assertEqual(self.fen(), "rk5r/8/8/8/8/8/8/2KR3R b ha -")
        self.answer("setoption name UCI_Chess960 value false",
                    "position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1h1")
        self.assertEqual(self.fen(), "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -")  # e1h1 is not castling here
        self.answer("position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1")
        self.assertEqual(self.fen(), "r3k2r/8/8/8/8/8/8/R4RK1 b kq -")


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
            self.assertEqual(self.answer(*commands), [], commands)
            self.assertEqual(self.fen(), fen, commands)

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
            self.assertEqual(self.answer(*commands), [], commands)
            self.assertEqual(self.fen(), fen, commands)

    def test_chess960_option_selects_castling_notation(self):
        fen = "position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves "
        self.answer(fen + "e1h1")
        self.assertEqual(self.fen().split()[0], "r3k2r/8/8/8/8/8/8/R3K2R")
        self.answer(fen + "e1g1")
        self.assertEqual(self.fen().split()[0], "r3k2r/8/8/8/8/8/8/R4RK1")
        self.answer("setoption name UCI_Chess960 value true", fen + "e1h1")
        self.assertEqual(self.fen().split()[0], "r3k2r/8/8/8/8/8/8/R4RK1")

    def test_long_move_lists(self):
        # 400 reversible moves: far more plies than any search, none resetting the 50-move count.
        shuffle = " g1f3 g8f6 f3g1 f6g8" * 100
        self.answer("position startpos moves" + shuffle)
        self.assertEqual(self.fen(), START)
        self.answer("position startpos moves e2e4 e7e5" + shuffle + " g1f3")
        self.assertEqual(self.fen(),
                         "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq -")
        # A megabyte of moves stops at the first illegal one.
        self.answer("position startpos moves" + " e2e4" * 200000)
        self.assertEqual(self.fen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -")

    def test_key_is_hexadecimal_only_for_key(self):
        self.answer("position fen rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 1")
        out = self.answer("key")
        self.assertEqual([l.split(":")[0] for l in out], ["key", "material key", "pawn key"])
        keys = [l.split(": ")[1] for l in out]
        for k in keys:
            self.assertRegex(k, r"^[0-9a-f]+$")
            self.assertTrue(k == "0" or not k.startswith("0"), k)
        self.e.send("d")
        shown = [l for l in self.e.sync() if l.startswith("Key is: ")]
        self.assertEqual(shown, ["Key is: %d" % int(keys[0], 16)])

    def test_junk_set_up_lines(self):
        self.e.send(b"position fen \xff\x00\x01 moves e2e4\n")
        self.e.send("position fen " + "x" * 100000)
        self.e.send("position " + "startpos " * 100000)
        self.e.sync()
        self.answer("position startpos")
        self.assertEqual(self.fen(), START)



if __name__ == "__main__":
    unittest.main()
