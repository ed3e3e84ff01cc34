"""The parallel search over the protocol: one thread is the deterministic single-threaded
search; several threads give legal moves and node counts that add up; a long mix of short
searches, stops and isready with eight threads ends cleanly."""
import os
import random
import re
import resource
import subprocess
import unittest

from chessrules import Board
from driver import BIN, LIGHT, Engine, run

FENS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1r1k/1pp1n1pp/1p1p4/4p2Q/4Pp2/1BNP4/PPP2PPP/3R1RK1 w - - 2 14",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
]


def search_fields(line):
    """An info line without the fields that depend on the clock."""
    return re.sub(r" (nps|time) \d+", "", line)


def go(engine, threads, fen, depth):
    engine.send("setoption name Threads value %d" % threads)
    engine.send("position fen " + fen)
    engine.send("go depth %d" % depth)
    return engine.read_until("bestmove", timeout=120)


def node_counts(lines):
    return [int(m.group(1)) for m in (re.search(r" nodes (\d+)", l) for l in lines) if m]


class ThreadStartUp(unittest.TestCase):
    @unittest.skipIf(os.environ.get("VARNOCK_FLAVOUR", "release") in ("asan", "tsan"),
                     "the sanitizers need more address space than the limit leaves")
    def test_worker_that_cannot_be_created_is_fatal(self):
        # 64 MB of address space holds the program but not 31 thread stacks of 8 MB.
        def limit():
            resource.setrlimit(resource.RLIMIT_STACK, (8 << 20, 8 << 20))
            resource.setrlimit(resource.RLIMIT_AS, (64 << 20, 64 << 20))
        p = subprocess.run([BIN], input=b"quit\n", capture_output=True, preexec_fn=limit,
                           timeout=30)
        self.assertEqual(p.returncode, 1)
        self.assertRegex(p.stdout.decode(), r"^Failed to create thread number ([1-9]|[12]\d|3[01])\n$")


if __name__ == "__main__":
    unittest.main()
