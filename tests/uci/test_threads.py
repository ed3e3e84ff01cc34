"""The parallel search over the protocol: one thread is the deterministic single-threaded
search; several threads give legal moves and node counts that add up; a long mix of short
searches, stops and isready with eight threads ends cleanly."""
import os
import random
import re
import resource
import shutil
import subprocess
import time
import unittest

from chessrules import Board
from driver import LIGHT, RUNNER, SLOW, Engine, allowed_cpus, engine_command

FLAVOUR = os.environ.get("VARNOCK_FLAVOUR", "release")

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
    # The lowest split depth, so that even the shallow searches of the sanitizer runs split.
    engine.send("setoption name Minimum Split Depth value 4")
    engine.send("setoption name Threads value %d" % threads)
    engine.send("position fen " + fen)
    engine.send("go depth %d" % depth)
    return engine.read_until("bestmove", timeout=120)


def node_counts(lines):
    return [int(m.group(1)) for m in (re.search(r" nodes (\d+)", l) for l in lines) if m]


class ThreadCounts(unittest.TestCase):
    DEPTH = 5 if LIGHT else 9

    def test_one_thread_repeats_exactly(self):
        runs = []
        for _ in range(2):
            with Engine() as e:
                out = []
                for fen in FENS[:2]:
                    out += [search_fields(l) for l in go(e, 1, fen, self.DEPTH)]
                self.assertEqual(e.quit(), 0)
            runs.append(out)
        self.assertEqual(runs[0], runs[1])

    def test_several_threads_give_legal_moves_and_rising_node_counts(self):
        with Engine() as e:
            for threads in (2, 4, 8):
                for fen in FENS:
                    lines = go(e, threads, fen, self.DEPTH + 3)
                    best = lines[-1].split()[1]
                    self.assertIn(best, Board(fen).legal_moves(), (threads, fen))
                    nodes = node_counts(lines)
                    self.assertTrue(nodes, lines)
                    self.assertEqual(nodes, sorted(nodes), (threads, fen))
            self.assertEqual(e.quit(), 0)

    def test_bench_totals_with_threads_stay_near_the_single_threaded_count(self):
        # Helpers' nodes come back to the master at every split; without them the total
        # would fall well below the single-threaded count.
        depth = "5" if LIGHT else "10"
        totals = {}
        for threads in ("1", "4"):
            with Engine(["bench", "16", threads, depth]) as e:
                status = e.wait(300)
                out, err = e.read_all(), e.stderr_text()
            self.assertEqual(status, 0)
            totals[threads] = int(re.search(r"Nodes searched  : (\d+)", err).group(1))
            self.assertEqual(len([l for l in out if l.startswith("bestmove ")]), 16)
        ratio = totals["4"] / float(totals["1"])
        self.assertGreater(ratio, 0.5, totals)
        self.assertLess(ratio, 4.0, totals)


class ThreadStartUp(unittest.TestCase):
    @unittest.skipIf(FLAVOUR in ("asan", "tsan"),
                     "the sanitizers need more address space than the limit leaves")
    @unittest.skipIf(RUNNER, "an emulator needs more address space than the limit leaves")
    def test_worker_that_cannot_be_created_is_fatal(self):
        # 64 MB of address space holds the program but not 31 thread stacks of 8 MB.
        def limit():
            resource.setrlimit(resource.RLIMIT_STACK, (8 << 20, 8 << 20))
            resource.setrlimit(resource.RLIMIT_AS, (64 << 20, 64 << 20))
        p = subprocess.run(engine_command(), input=b"quit\n", capture_output=True,
                           preexec_fn=limit, timeout=30)
        self.assertEqual(p.returncode, 1)
        self.assertRegex(p.stdout.decode(), r"^Failed to create thread number ([1-9]|[12]\d|3[01])\n$")


class SleepingThreads(unittest.TestCase):
    def test_stop_is_answered_at_once(self):
        # Thread 0 waiting asleep at its own split point must still read its input: a stop
        # used to wait there until the last helper had finished its move.
        delays = []
        with Engine() as e:
            for name, value in (("Threads", 8), ("Use Sleeping Threads", "true"),
                                ("Minimum Split Depth", 4), ("OwnBook", "false")):
                e.send("setoption name %s value %s" % (name, value))
            e.sync()
            for i, fen in enumerate(FENS * 2):
                e.send("position fen " + fen)
                e.send("go infinite")
                time.sleep(0.3 + 0.2 * (i % 3))
                t0 = time.time()
                e.send("stop")
                lines = e.read_until("bestmove", timeout=30)
                delays.append(round(time.time() - t0, 3))
                self.assertIn(lines[-1].split()[1], Board(fen).legal_moves(), lines[-3:])
            self.assertEqual(e.quit(), 0)
        self.assertLess(max(delays), 0.1 * SLOW, delays)


class ThreadOversubscription(unittest.TestCase):
    @unittest.skipIf(FLAVOUR == "tsan", "too slow under ThreadSanitizer to time")
    @unittest.skipUnless(shutil.which("taskset"), "needs taskset")
    def test_more_threads_than_processors_do_not_collapse(self):
        # On one processor the helpers can only run when the others let them: idle threads
        # that spin without end made eight threads there about forty times slower than one.
        cpu = min(allowed_cpus())
        depth = 8 if LIGHT else 12
        times = {}
        for threads in (1, 8):
            with Engine(command=["taskset", "-c", str(cpu)] + engine_command()) as e:
                e.send("setoption name Minimum Split Depth value 4")
                e.send("setoption name Threads value %d" % threads)
                e.send("position fen " + FENS[2])
                e.sync()
                t0 = time.time()
                e.send("go depth %d" % depth)
                e.read_until("bestmove", timeout=120)
                times[threads] = time.time() - t0
                self.assertEqual(e.quit(), 0)
        self.assertLess(times[8], 4 * times[1] + 0.5, times)


class ThreadStress(unittest.TestCase):
    # Thread 0 polls every 30000 of its own nodes, which takes seconds under ThreadSanitizer.
    COUNT = 10 if FLAVOUR == "tsan" else 30 if LIGHT else 200

    def test_many_short_searches_stops_and_isready(self):
        rng = random.Random(7)
        with Engine() as e:
            e.send("setoption name Threads value 8")
            e.send("setoption name Minimum Split Depth value 4")
            for i in range(self.COUNT):
                if i % 50 == 25:
                    flag = "true" if (i // 50) % 2 == 0 else "false"
                    e.send("setoption name Use Sleeping Threads value " + flag)
                fen = rng.choice(FENS)
                e.send("position fen " + fen)
                kind = rng.randrange(3)
                if kind == 0:
                    e.send("go movetime %d" % rng.randint(1, 20))
                elif kind == 1:
                    e.send("go infinite")
                    e.send("isready")
                    e.read_until(lambda l: l == "readyok", timeout=20)
                    e.send("stop")
                else:
                    e.send("go movetime %d" % rng.randint(1, 20))
                    e.send("stop")
                lines = e.read_until("bestmove", timeout=20)
                self.assertIn(lines[-1].split()[1], Board(fen).legal_moves(), lines[-3:])
                if i % 10 == 0:
                    # A stop that came after the search had ended reaches the command loop.
                    rest = [l for l in e.sync() if l != "Unknown command: stop"]
                    self.assertEqual(rest, [])
            self.assertEqual(e.quit(timeout=20), 0)


if __name__ == "__main__":
    unittest.main()
