"""The command-line benchmark: argument handling, the perft kind, FEN files, the searched
kinds, and the node count pinned in tests/bench.txt."""
import os
import re
import tempfile
import unittest

from driver import LIGHT, ROOT, run

USAGE = ("Usage: varnock bench [hash size = 128] [threads = 1] [limit = 12] "
         "[fen positions file = default] [limited by depth, time, nodes or perft = depth]")

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"
POSITION3 = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -"


def summary(stderr):
    """(total time, nodes searched, nodes/second) from the closing block."""
    m = re.search(r"\n===============================\nTotal time \(ms\) : (\d+)\n"
                  r"Nodes searched  : (\d+)\nNodes/second    : (\d+)\n\n$", stderr)
    if not m:
        raise AssertionError("no summary block at the end of stderr: %r" % stderr[-300:])
    return tuple(int(g) for g in m.groups())


def progress(stderr):
    return [(int(a), int(b)) for a, b in re.findall(r"\nBench position: (\d+)/(\d+)\n", stderr)]


def perft_counts(stderr, depth):
    return [int(c) for c in re.findall(r"\nPerft %d nodes counted: (\d+)\n" % depth, stderr)]


class FenFile:
    def __init__(self, text):
        self.text = text

    def __enter__(self):
        fd, self.path = tempfile.mkstemp(suffix=".fen")
        with os.fdopen(fd, "w") as f:
            f.write(self.text)
        return self.path

    def __exit__(self, *exc):
        os.unlink(self.path)


class BenchArguments(unittest.TestCase):
    def test_usage_line_alone_for_wrong_first_argument_or_too_many(self):
        for args in (["benchmark"], ["bench", "1", "2", "3", "4", "5", "6"], ["Bench"]):
            status, out, err = run(args)
            self.assertEqual(status, 0, args)
            self.assertEqual(out, [USAGE], args)
            self.assertEqual(err, "", args)

    def test_missing_fen_file_is_fatal(self):
        status, out, err = run(["bench", "16", "1", "2", "/nonexistent/positions.fen", "perft"])
        self.assertEqual(status, 1)
        self.assertIn("Unable to open FEN file /nonexistent/positions.fen\n", err)
        self.assertEqual(progress(err), [])


class BenchPerft(unittest.TestCase):
    def test_default_positions_counted_and_summed(self):
        status, out, err = run(["bench", "16", "1", "3", "default", "perft"], timeout=60)
        self.assertEqual(status, 0)
        self.assertEqual(progress(err), [(i, 16) for i in range(1, 17)])
        counts = perft_counts(err, 3)
        self.assertEqual(len(counts), 16)
        self.assertEqual(counts[:3], [8902, 97862, 2812])
        self.assertEqual(summary(err)[1], sum(counts))
        self.assertFalse(any(l.startswith("bestmove") for l in out))

    def test_fen_file_with_blank_lines_and_a_bad_line(self):
        # Blank lines (also CR LF ones) are skipped; a line that is no position is reported
        # once and left out of the count.
        text = "\n%s\n\n\r\nnot a position\n%s\r\n\n%s" % (START, KIWIPETE, POSITION3)
        with FenFile(text) as path:
            status, out, err = run(["bench", "16", "1", "2", path, "perft"])
        self.assertEqual(status, 0)
        self.assertEqual(progress(err), [(1, 3), (2, 3), (3, 3)])
        self.assertEqual(perft_counts(err, 2), [400, 2039, 191])
        self.assertEqual(summary(err)[1], 400 + 2039 + 191)
        errors = [l for l in out if l.startswith("Error in FEN string: ")]
        self.assertEqual(errors, ["Error in FEN string: not a position"])

    def test_fen_file_without_usable_lines(self):
        with FenFile("\n\n") as path:
            status, out, err = run(["bench", "16", "1", "2", path, "perft"])
        self.assertEqual(status, 0)
        self.assertEqual(progress(err), [])
        self.assertEqual(summary(err)[1], 0)


if __name__ == "__main__":
    unittest.main()
