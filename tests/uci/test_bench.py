"""The command-line benchmark: argument handling, the perft kind, FEN files, the searched
kinds, and the node count pinned in tests/bench.txt."""
import os
import re
import tempfile
import unittest

from driver import LIGHT, ROOT, Engine, run

USAGE = ("Usage: varnock bench [hash size = 128] [threads = 1] [limit = 12] "
         "[fen positions file = default] [limited by depth, time, nodes or perft = depth]")

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"
POSITION3 = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -"


def summary(stderr):
    """(total time, nodes searched, nodes/second) from the closing block."""
    m = re.search(r"\n===============================\nTotal time \(ms\) : (\d+)\n"
                  r"Nodes searched  : (\d+)\nNodes/second    : (\d+)\n*$", stderr)
    if not m:
        raise AssertionError("no summary block at the end of stderr: %r" % stderr[-300:])
    return tuple(int(g) for g in m.groups())


def progress(stderr):
    return [(int(a), int(b)) for a, b in re.findall(r"\nBench position: (\d+)/(\d+)\n", stderr)]


def perft_counts(stderr, depth):
    return [int(c) for c in re.findall(r"\nPerft %d nodes counted: (\d+)\n" % depth, stderr)]


def bench(args, timeout=120):
    """(status, stdout lines, stderr text) of a benchmark run with standard input held
    open, as from a terminal."""
    with Engine(args) as e:
        status = e.wait(timeout)
        return status, e.read_all(), e.stderr_text()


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
        self.assertTrue(err.endswith("\n\n"))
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


class BenchSearch(unittest.TestCase):
    def test_depth_kind_searches_every_position(self):
        depth = "3" if LIGHT else "6"
        status, out, err = bench(["bench", "16", "1", depth])
        self.assertEqual(status, 0)
        self.assertEqual(progress(err), [(i, 16) for i in range(1, 17)])
        self.assertEqual(len([l for l in out if l.startswith("bestmove ")]), 16)
        # The nodes of each search's closing "info nodes" line add up to the total.
        finals = [int(m.group(1)) for m in (re.match(r"info nodes (\d+) ", l) for l in out) if m]
        self.assertEqual(len(finals), 16)
        self.assertEqual(summary(err)[1], sum(finals))

    def test_nodes_kind_stops_each_search_near_the_limit(self):
        status, out, err = bench(["bench", "16", "1", "3000", "default", "nodes"])
        self.assertEqual(status, 0)
        finals = [int(m.group(1)) for m in (re.match(r"info nodes (\d+) ", l) for l in out) if m]
        self.assertEqual(len(finals), 16)
        # The budget is checked at every node: a search ends within the node it was in.
        for n in finals:
            self.assertGreater(n, 0)
            self.assertLessEqual(n, 3000 + 30 + 100)
            self.assertLess(n, 100000)

    def test_end_of_input_does_not_cut_the_run(self):
        status, out, err = run(["bench", "16", "1", "5"], input_text="", timeout=120)
        self.assertEqual(status, 0)
        self.assertEqual(progress(err), [(i, 16) for i in range(1, 17)])
        self.assertEqual(len([l for l in out if l.startswith("bestmove ")]), 16)
        self.assertGreater(summary(err)[1], 0)

    def test_quit_stops_the_run_with_a_summary_of_what_was_done(self):
        with Engine(["bench", "16", "1", "60"]) as e:
            e.read_until("info depth 5", timeout=30)
            e.send("quit")
            self.assertEqual(e.wait(30), 0)
            out, err = e.read_all(), e.stderr_text()
        self.assertEqual(progress(err), [(1, 16)])
        self.assertEqual(len([l for l in out if l.startswith("bestmove ")]), 1)
        # The interrupted search is not one of the positions done.
        self.assertEqual(summary(err)[1], 0)

    @unittest.skipIf(LIGHT, "the signature bench is too slow under the sanitizers")
    def test_single_threaded_node_count_is_pinned(self):
        with open(os.path.join(ROOT, "tests", "bench.txt")) as f:
            lines = [l.strip() for l in f if l.strip() and not l.startswith("#")]
        args, expected = lines[0].split(), int(lines[1])
        status, out, err = bench(args, timeout=600)
        self.assertEqual(status, 0)
        self.assertEqual(summary(err)[1], expected,
                         "bench node count changed: update tests/bench.txt if intended")


if __name__ == "__main__":
    unittest.main()
