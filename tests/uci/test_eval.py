"""The `eval` console command: the evaluation table, its number formats and sign rules,
and its dependence on the evaluation options and the side to move."""
import unittest

from driver import Engine

HEADER = [
    "           Eval term |    White    |    Black    |     Total     ",
    "                     |   MG    EG  |   MG    EG  |   MG     EG   ",
    "---------------------+-------------+-------------+---------------",
]
SEPARATOR = HEADER[2]

START_ROWS = [
    "Material, PST, Tempo |   ---   --- |   ---   --- |   0.12   0.06 ",
    "  Material imbalance |   ---   --- |   ---   --- |   0.00   0.00 ",
    "               Pawns |   ---   --- |   ---   --- |   0.00   0.00 ",
    "             Knights |  0.00  0.00 |  0.00  0.00 |  +0.00  +0.00 ",
    "             Bishops |  0.00  0.00 |  0.00  0.00 |  +0.00  +0.00 ",
    "               Rooks | -0.45  0.00 | -0.45  0.00 |  +0.00  +0.00 ",
    "              Queens |  0.00  0.00 |  0.00  0.00 |  +0.00  +0.00 ",
    "            Mobility | -0.61 -0.94 | -0.61 -0.94 |  +0.00  +0.00 ",
    "         King safety |  0.97  0.00 |  0.97  0.00 |  +0.00  +0.00 ",
    "             Threats |  0.00  0.00 |  0.00  0.00 |  +0.00  +0.00 ",
    "        Passed pawns |  0.00  0.00 |  0.00  0.00 |  +0.00  +0.00 ",
    "   Unstoppable pawns |   ---   --- |   ---   --- |  +0.00  +0.00 ",
    "               Space |  0.46  0.00 |  0.46  0.00 |  +0.00  +0.00 ",
    SEPARATOR,
    "               Total |   ---   --- |   ---   --- |  +0.12  +0.06 ",
    "",
    "Uncertainty margin: White: +0.00, Black: +0.00",
    "Scaling: 100.00% MG,   0.00% * 100.00% EG.",
    "Total evaluation: 0.12",
]


def eval_lines(engine, position):
    """Sets the position, runs eval, returns every line printed before readyok."""
    engine.send("position " + position)
    engine.send("eval")
    return engine.sync()


class EvalCommand(unittest.TestCase):
    def test_start_position_table(self):
        with Engine() as e:
            e.sync()
            self.assertEqual(eval_lines(e, "startpos"), HEADER + START_ROWS)
            self.assertEqual(e.quit(), 0)

    def test_black_to_move_mirrors_the_tempo(self):
        with Engine() as e:
            e.sync()
            lines = eval_lines(e, "fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1")
            self.assertEqual(lines[3], "Material, PST, Tempo |   ---   --- |   ---   --- |  -0.12  -0.06 ")
            self.assertEqual(lines[-1], "Total evaluation: -0.12")
            # Every two-colour row is balanced whoever is to move.
            for row in lines[6:15]:
                self.assertTrue(row.endswith("|  +0.00  +0.00 "), row)

    def test_specialised_endgame_prints_only_zeros(self):
        with Engine() as e:
            e.sync()
            lines = eval_lines(e, "fen k7/8/2K5/8/8/8/8/7R w - - 0 1")
            self.assertEqual(lines[:3], HEADER)
            rows = lines[3:]
            # Thirteen term rows, the separator, the total, then only the line end.
            self.assertEqual(len(rows), 16, rows)
            self.assertEqual(rows[-1], "")
            self.assertEqual(rows[13], SEPARATOR)
            for row in rows[:3]:
                self.assertTrue(row.endswith("|   ---   --- |   ---   --- |  +0.00  +0.00 "), row)
            for row in rows[3:11] + [rows[12]]:
                self.assertTrue(row.endswith("|  0.00  0.00 |  0.00  0.00 |  +0.00  +0.00 "), row)
            self.assertEqual(rows[11], "   Unstoppable pawns |   ---   --- |   ---   --- |  +0.00  +0.00 ")
            self.assertEqual(rows[14], "               Total |   ---   --- |   ---   --- |  +0.00  +0.00 ")

    def test_options_change_the_weights(self):
        with Engine() as e:
            e.sync()
            for name in ("Mobility (Middle Game)", "Mobility (Endgame)"):
                e.send("setoption name %s value 50" % name)
            e.send("setoption name Space value 0")
            lines = eval_lines(e, "startpos")
            self.assertEqual(lines[10], "            Mobility | -0.30 -0.46 | -0.30 -0.46 |  +0.00  +0.00 ")
            self.assertEqual(lines[15], "               Space |  0.00  0.00 |  0.00  0.00 |  +0.00  +0.00 ")


if __name__ == "__main__":
    unittest.main()
