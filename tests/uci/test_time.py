"""Time and protocol control of a running search: stop, ponderhit, quit, isready and end of
input during a search, movetime, node budgets, short and absurd clocks, and the rule that an
infinite or ponder search never answers before the GUI allows it."""
import re
import resource
import subprocess
import time
import unittest

import chessrules
import games
from driver import LIGHT, RUNNER, SLOW, Engine, engine_command
from test_search import BEST_RE, KIWIPETE, NODES_RE, new_engine, parse, position_cmd

START = "position startpos"
DEPTH_NODES_RE = re.compile(r"^info depth (\d+) seldepth \d+ .*? nodes (\d+) ")
MATE_IN_ONE = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"


def lines_until_bestmove(e, timeout):
    return e.read_until(lambda l: l.startswith("bestmove"), timeout)


def no_bestmove_for(e, seconds):
    """Reads output for the given time; fails if a bestmove line shows up."""
    deadline = time.time() + seconds
    got = []
    while time.time() < deadline:
        if e.no_output_for(min(0.05, max(0.0, deadline - time.time()))):
            continue
        line = e.read_line(1)
        if line is None:
            raise AssertionError("engine closed its output: %r" % got[-5:])
        got.append(line)
        if line.startswith("bestmove"):
            raise AssertionError("bestmove before the GUI allowed it: %r" % got[-5:])
    return got


def legal_best(test, fen, lines):
    best = parse(lines)[3]
    test.assertIsNotNone(best, lines[-5:])
    board = chessrules.Board(fen)
    test.assertIn(best[0], board.legal_moves(), lines[-5:])
    if best[1]:
        board.play(best[0])
        test.assertIn(best[1], board.legal_moves(), lines[-5:])
    return best


class StopAndPonder(unittest.TestCase):
    def test_infinite_waits_for_stop(self):
        with new_engine() as e:
            e.send(START)
            e.send("go infinite")
            no_bestmove_for(e, 1.0)
            t0 = time.time()
            e.send("stop")
            lines = lines_until_bestmove(e, 5)
            self.assertLess(time.time() - t0, 2.0 * SLOW)
            legal_best(self, chessrules.START_FEN, lines)
            self.assertRegex(lines[-2], NODES_RE)
            self.assertEqual(e.sync(), [])

    def test_infinite_search_that_finishes_still_waits(self):
        # A mate in one is solved at once; the driver runs out of iterations, then waits.
        with new_engine() as e:
            e.send(position_cmd(MATE_IN_ONE))
            e.send("go infinite")
            no_bestmove_for(e, 1.5)
            e.send("stop")
            lines = lines_until_bestmove(e, 5)
            self.assertEqual(parse(lines)[3][0], "d1d8")

    def test_ponderhit_after_the_budget_answers_at_once(self):
        with new_engine() as e:
            e.send(START + " moves e2e4")
            e.send("go ponder wtime 1000 btime 1000")
            no_bestmove_for(e, 1.0)  # the 1 s clock is long spent, but pondering holds it
            t0 = time.time()
            e.send("ponderhit")
            lines = lines_until_bestmove(e, 5)
            self.assertLess(time.time() - t0, 1.0 * SLOW)
            fen = chessrules.Board()
            fen.play("e2e4")
            best = parse(lines)[3]
            self.assertIn(best[0], fen.legal_moves())

    def test_ponder_with_a_limit_waits_for_the_gui(self):
        # While pondering no limit applies, not even a node budget spent long ago; stop or
        # ponderhit then gets the answer at once, and the command is not left unread.
        board = chessrules.Board()
        board.play("e2e4")
        for limit in ("nodes 5000", "depth 3", "movetime 100"):
            for release in ("stop", "ponderhit"):
                case = (limit, release)
                with new_engine() as e:
                    e.send(START + " moves e2e4")
                    e.send("go ponder " + limit)
                    no_bestmove_for(e, 1.0)
                    t0 = time.time()
                    e.send(release)
                    lines = lines_until_bestmove(e, 5)
                    self.assertLess(time.time() - t0, 1.0 * SLOW, case)
                    self.assertIn(parse(lines)[3][0], board.legal_moves(), case)
                    if limit.startswith("nodes"):
                        final = int(NODES_RE.match(lines[-2]).group(1))
                        self.assertGreater(final, 5000, case)  # searched on past the budget
                    self.assertEqual(e.sync(), [], case)

    def test_ponder_with_a_node_budget_reads_its_release_within_the_budget(self):
        # With "nodes N" the input is read at least every N nodes: after "go ponder nodes
        # 1000", ponderhit and stop are answered within about a thousand nodes (about a
        # millisecond here), not at the next regular poll, up to 30000 nodes later (here
        # anywhere from 1 to 30 ms). Seven rounds, of which one may be slow by chance.
        board = chessrules.Board()
        board.play("e2e4")
        limit = 0.008 * SLOW * (5 if RUNNER else 1)
        for release in ("ponderhit", "stop"):
            waits = []
            with new_engine() as e:
                for _ in range(7):
                    e.send(START + " moves e2e4")
                    e.send("go ponder nodes 1000")
                    no_bestmove_for(e, 0.2)
                    t0 = time.time()
                    e.send(release)
                    lines = lines_until_bestmove(e, 5)
                    waits.append(time.time() - t0)
                    self.assertIn(parse(lines)[3][0], board.legal_moves(), release)
            waits.sort()
            self.assertLess(waits[-2], limit, (release, ["%.1f ms" % (w * 1000) for w in waits]))

    def test_ponderhit_early_applies_the_limits_from_then_on(self):
        # ponderhit before the limit is reached: the search then ends by the limit itself,
        # a node budget at its count as without pondering.
        budget = 60000 if LIGHT else 300000
        for limit in ("nodes %d" % budget, "depth 4", "movetime 300"):
            with new_engine() as e:
                e.send(START)
                t0 = time.time()
                e.send("go ponder " + limit)
                e.send("ponderhit")
                lines = lines_until_bestmove(e, 20)
                elapsed = time.time() - t0
                legal_best(self, chessrules.START_FEN, lines)
                if limit.startswith("nodes"):
                    final = int(NODES_RE.match(lines[-2]).group(1))
                    self.assertGreaterEqual(final, budget)
                    self.assertLessEqual(final, budget + budget // 100 + 100)
                elif limit.startswith("depth"):
                    self.assertEqual(max(p["depth"] for p in parse(lines)[1]), 4)
                else:
                    self.assertGreater(elapsed, 0.25)
                    self.assertLess(elapsed, 1.0 * SLOW)

    def test_ponderhit_early_continues_under_the_clock(self):
        with new_engine() as e:
            e.send(START)
            t0 = time.time()
            e.send("go ponder wtime 4000 btime 4000")
            e.send("ponderhit")
            lines_until_bestmove(e, 10)
            self.assertLess(time.time() - t0, 4.0 * SLOW)

    def test_stop_during_ponder(self):
        with new_engine() as e:
            e.send(START)
            e.send("go ponder wtime 60000 btime 60000")
            no_bestmove_for(e, 0.5)
            e.send("stop")
            legal_best(self, chessrules.START_FEN, lines_until_bestmove(e, 5))

    def test_isready_during_a_search_does_not_stop_it(self):
        with new_engine() as e:
            e.send(START)
            e.send("go infinite")
            time.sleep(0.2)
            e.send("isready")
            got = e.read_until(lambda l: l == "readyok", 5)
            self.assertFalse(any(l.startswith("bestmove") for l in got))
            no_bestmove_for(e, 0.5)
            e.send("stop")
            lines_until_bestmove(e, 5)

    def test_garbage_during_a_search_is_consumed(self):
        with new_engine() as e:
            e.send(START)
            e.send("go infinite")
            for junk in ["foo", "", "position startpos moves e2e4", "go depth 1", "setoption",
                         "\x01\x02", "x" * 3000, "stop please"]:
                e.send(junk)
            no_bestmove_for(e, 0.5)
            e.send("stop")
            lines = lines_until_bestmove(e, 5)
            legal_best(self, chessrules.START_FEN, lines)
            # Only one answer: the "go depth 1" above was swallowed by the search.
            self.assertEqual(e.sync(), [])
            self.assertTrue(e.no_output_for(0.3))


class EndingTheProgram(unittest.TestCase):
    def test_quit_during_a_search(self):
        with new_engine() as e:
            e.send(START)
            e.send("go infinite")
            time.sleep(0.3)
            e.send("quit")
            rest = e.read_all(10)
            self.assertTrue(rest and BEST_RE.match(rest[-1]), rest[-3:])
            self.assertEqual(e.wait(10), 0)

    def test_end_of_input_during_a_search_acts_like_quit(self):
        for go in ("go infinite", "go ponder wtime 60000 btime 60000", "go depth 60"):
            with new_engine() as e:
                e.send(START)
                e.send(go)
                time.sleep(0.3)
                e.close_stdin()
                rest = e.read_all(10)
                self.assertTrue(rest and BEST_RE.match(rest[-1]), (go, rest[-3:]))
                self.assertEqual(e.wait(10), 0, go)


class Limits(unittest.TestCase):
    def test_movetime(self):
        with new_engine() as e:
            e.send(START)
            t0 = time.time()
            e.send("go movetime 300")
            lines = lines_until_bestmove(e, 10)
            elapsed = time.time() - t0
            self.assertGreater(elapsed, 0.25)
            self.assertLess(elapsed, 1.0 * SLOW)
            legal_best(self, chessrules.START_FEN, lines)

    def test_node_budget_is_exact_and_repeatable(self):
        # One thread stops within the node it is in when the count reaches the budget, and
        # the same command in a fresh engine gives the same search.
        def search(fen, budget):
            with new_engine() as e:
                e.send(position_cmd(fen))
                e.send("go nodes %d" % budget)
                lines = lines_until_bestmove(e, 60)
                self.assertEqual(e.quit(), 0)
            legal_best(self, fen, lines)
            final = int(NODES_RE.match(lines[-2]).group(1))
            # Periodic node reports and current-move lines depend on the clock.
            kept = [re.sub(r" (nps|time) \d+", "", l) for l in lines[:-2]
                    if not NODES_RE.match(l) and not l.startswith("info currmove")]
            return final, kept + lines[-1:]

        for fen in (chessrules.START_FEN, KIWIPETE):
            for budget in (1, 100, 5000, 200000):
                final, first = search(fen, budget)
                self.assertGreaterEqual(final, budget, (fen, budget))
                self.assertLessEqual(final, budget + budget // 100 + 100, (fen, budget))
                self.assertEqual(search(fen, budget), (final, first), (fen, budget))

    def test_repeated_go_counts_only_its_own_nodes(self):
        # A "go" sent again without a new "position" starts its count at zero: the budget
        # is searched again rather than met at once by the earlier search's nodes.
        with new_engine() as e:
            e.send(START)
            for _ in range(3):
                e.send("go nodes 5000")
                lines = lines_until_bestmove(e, 60)
                legal_best(self, chessrules.START_FEN, lines)
                final = int(NODES_RE.match(lines[-2]).group(1))
                self.assertGreaterEqual(final, 5000)
                self.assertLessEqual(final, 5000 + 150)
                counts = [int(m.group(2)) for m in map(DEPTH_NODES_RE.match, lines) if m]
                depths = [int(m.group(1)) for m in map(DEPTH_NODES_RE.match, lines) if m]
                self.assertTrue(counts, lines)
                self.assertLess(counts[0], 1000, lines[:3])
                self.assertGreaterEqual(max(depths), 4, lines[-4:])
            self.assertEqual(e.quit(), 0)

    def test_short_clock_answers_fast(self):
        with new_engine() as e:
            for go in ("go wtime 100 btime 100", "go wtime 100 btime 100 winc 0 binc 0",
                       "go wtime 1000 btime 1000 movestogo 1"):
                e.send(START)
                t0 = time.time()
                e.send(go)
                lines = lines_until_bestmove(e, 10)
                self.assertLess(time.time() - t0, (1.0 if "100 " in go + " " else 1.5) * SLOW, go)
                legal_best(self, chessrules.START_FEN, lines)

    def test_absurd_clocks_still_give_a_legal_move(self):
        cases = ["go wtime -100 btime -100", "go wtime 0 btime 0", "go wtime 0 winc 0",
                 "go wtime 2000 btime 2000 movestogo 0", "go wtime 2000 btime 2000 movestogo -5",
                 "go wtime 2000 btime 2000 winc -3000", "go movetime -5", "go nodes -1",
                 "go depth -3", "go depth 0", "go"]
        with new_engine() as e:
            for go in cases:
                e.send(START)
                t0 = time.time()
                e.send(go)
                lines = lines_until_bestmove(e, 10)
                self.assertLess(time.time() - t0, 5.0 * SLOW, go)
                legal_best(self, chessrules.START_FEN, lines)

    def test_huge_clock_searches_until_stopped(self):
        with new_engine() as e:
            e.send(START)
            e.send("go wtime 2147483647 btime 2147483647 winc 2147483647 binc 2147483647")
            time.sleep(0.5)
            e.send("stop")
            legal_best(self, chessrules.START_FEN, lines_until_bestmove(e, 5))

    def test_node_reports_and_current_move_lines(self):
        if LIGHT:
            self.skipTest("timing-based")
        with new_engine() as e:
            e.send(START)
            e.send("go infinite")
            time.sleep(3.2)
            e.send("stop")
            lines = lines_until_bestmove(e, 5)
            periodic = [l for l in lines[:-2] if NODES_RE.match(l)]
            self.assertGreaterEqual(len(periodic), 1, "a node report at least once a second")
            self.assertLessEqual(len(periodic), 4)
            curr = [l for l in lines if l.startswith("info currmove")]
            self.assertTrue(curr, "current-move lines after two seconds")
            board = chessrules.Board()
            for l in curr:
                self.assertIn(l.split()[2], board.legal_moves())


class TablesBeforeGo(unittest.TestCase):
    """Hash and Threads build their tables when they are set, before the next command is
    read; the search starts at once, not after allocating them on the game clock."""

    def test_first_info_comes_at_once_after_a_large_hash(self):
        with new_engine() as e:
            # Before the tables were built at setoption, the first line came after about
            # 700 ms at 512 MB on the development machine; a warm engine now needs well
            # under 5 ms. The bound is generous for busy machines.
            e.send("setoption name Hash value 512")
            e.send("setoption name Threads value 4")
            e.sync(timeout=60)
            e.send(START)
            t0 = time.time()
            e.send("go wtime 5000 btime 5000")
            e.read_until(lambda l: l == "info depth 1", 5)
            self.assertLess(time.time() - t0, 0.1 * SLOW)
            e.send("stop")
            legal_best(self, chessrules.START_FEN, lines_until_bestmove(e, 5))

    def test_isready_answers_after_each_table_option(self):
        with new_engine() as e:
            for line in ("setoption name Hash value 64", "setoption name Clear Hash",
                         "setoption name Threads value 3", "setoption name Hash value 0",
                         "setoption name Hash value 4"):
                e.send(line)
                self.assertEqual(e.sync(), [], line)
            e.send(START)
            e.send("go depth 6")
            legal_best(self, chessrules.START_FEN, lines_until_bestmove(e, 30))
            self.assertEqual(e.quit(), 0)

    @unittest.skipIf(LIGHT, "the sanitizers need more address space than the limit leaves")
    @unittest.skipIf(RUNNER, "an emulator needs more address space than the limit leaves")
    def test_hash_that_cannot_be_allocated_ends_the_program_at_setoption(self):
        # 2 GB of address space holds the program and its threads, not a 4 GB table.
        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))
        p = subprocess.run(engine_command(), input=b"setoption name Hash value 4096\nisready\n",
                           capture_output=True, preexec_fn=limit, timeout=30)
        self.assertEqual(p.returncode, 1)
        self.assertNotIn("readyok", p.stdout.decode())
        self.assertEqual(p.stderr.decode(), "Failed to allocate 4096 MB for transposition table.\n")


class Games(unittest.TestCase):
    """Whole games under a GUI-kept clock: every move legal, no side out of time."""

    @unittest.skipIf(LIGHT, "timing-based")
    def test_games_with_increments(self):
        options = {"Threads": 1, "OwnBook": "false"}
        # The last pair is a bullet clock: the reserves soon eat it, and only the minimum
        # thinking time, capped at half the clock, keeps the side from flagging (the cap
        # itself is pinned by the time manager's unit tests). Its clock is judged with a
        # 25 ms grace, as tournament managers allow for pipe and scheduler lag on a loaded
        # machine; `make games` plays it without grace.
        for base, inc, grace in ((2000, 20, 0), (600, 40, 0), (200, 10, 25)):
            results = games.play_match(2, base, inc, options=options, max_plies=160,
                                       margin_ms=grace)
            self.assertEqual(len(results), 2, (base, inc))


if __name__ == "__main__":
    unittest.main()
