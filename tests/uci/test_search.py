"""The search over pipes: the shapes of its info lines, legal best moves, ponder moves and
principal variations, mate and stalemate answers, MultiPV, searchmoves, the skill handicap,
repeatable node counts, Chess960 castling output and a tactical suite.

Legality is judged by the independent rules model in chessrules.py, not by the engine."""
import os
import re
import unittest

import chessrules
from driver import DATA, LIGHT, Engine

SLOW_TESTS = os.environ.get("TEST_SLOW") == "1"

DEPTH_RE = re.compile(r"^info depth (\d+)$")
PV_RE = re.compile(r"^info depth (\d+) seldepth (\d+) multipv (\d+) score (cp -?\d+|mate -?\d+)"
                   r"( lowerbound| upperbound)? nodes (\d+) nps (\d+) time (\d+) pv ((?:\S+ )+)$")
NODES_RE = re.compile(r"^info nodes (\d+) nps (\d+) time (\d+)$")
CURRMOVE_RE = re.compile(r"^info currmove (\S+) currmovenumber (\d+)$")
BEST_RE = re.compile(r"^bestmove (\S+)(?: ponder (\S+))?$")

KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
SAMPLE_FENS = [
    chessrules.START_FEN,
    KIWIPETE,
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r1bq1r1k/1pp1n1pp/1p1p4/4p2Q/4Pp2/1BNP4/PPP2PPP/3R1RK1 w - - 2 14",
    "4k3/1P6/8/8/8/8/6p1/4K3 b - - 0 1",  # promotions for both sides
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",  # en passant
]


def new_engine(threads=1, **options):
    """An engine with one search thread and no book unless asked otherwise."""
    e = Engine()
    settings = {"Threads": threads, "OwnBook": "false"}
    settings.update(options)
    for name, value in settings.items():
        e.send("setoption name %s value %s" % (name, value))
    e.sync()
    return e


def position_cmd(fen, moves=()):
    return "position fen " + fen + (" moves " + " ".join(moves) if moves else "")


def run_search(e, fen, go, timeout=60.0):
    """Sends a position and a go command; returns every line up to and including bestmove."""
    e.send(position_cmd(fen))
    e.send(go)
    return e.read_until(lambda l: l.startswith("bestmove"), timeout)


def parse(lines):
    """Splits a search's output into (depth lines, pv tuples, final node lines, bestmove)."""
    depths, pvs, finals, others = [], [], [], []
    best = None
    for line in lines:
        m = PV_RE.match(line)
        if m:
            pvs.append({"depth": int(m.group(1)), "seldepth": int(m.group(2)),
                        "multipv": int(m.group(3)), "score": m.group(4),
                        "bound": (m.group(5) or "").strip(), "nodes": int(m.group(6)),
                        "time": int(m.group(8)), "pv": m.group(9).split()})
        elif DEPTH_RE.match(line):
            depths.append(int(DEPTH_RE.match(line).group(1)))
        elif NODES_RE.match(line):
            finals.append(int(NODES_RE.match(line).group(1)))
        elif BEST_RE.match(line):
            m = BEST_RE.match(line)
            best = (m.group(1), m.group(2))
        elif CURRMOVE_RE.match(line):
            pass
        else:
            others.append(line)
    return depths, pvs, finals, best, others


def assert_legal_sequence(test, fen, moves):
    board = chessrules.Board(fen)
    for i, m in enumerate(moves):
        legal = board.legal_moves()
        test.assertIn(m, legal, "move %d of %s is illegal in %s" % (i + 1, moves, fen))
        board.play(m)


def san_to_uci(board, san):
    """The legal move of board written as san (enough SAN for test suites)."""
    san = san.rstrip("+#!?")
    legal = board.legal_moves()
    king = board.king(board.white)
    if san in ("O-O", "O-O-O"):
        target = king + (2 if san == "O-O" else -2)
        wanted = chessrules.sq_name(king) + chessrules.sq_name(target)
        return wanted if wanted in legal else None
    promo = ""
    if "=" in san:
        san, promo = san.split("=")
        promo = promo.lower()
    piece = san[0] if san[0] in "NBRQK" else "P"
    body = san[1:] if piece != "P" else san
    dest = body[-2:]
    hint = body[:-2].replace("x", "")
    found = []
    for m in legal:
        p = board.board[chessrules.sq(m[:2])]
        if p.upper() != piece or m[2:4] != dest or m[4:] != promo:
            continue
        if all(c in m[:2] for c in hint):
            found.append(m)
    return found[0] if len(found) == 1 else None


def mate_score(pv):
    return int(pv["score"].split()[1]) if pv["score"].startswith("mate") else None


class SearchOutput(unittest.TestCase):
    def test_depth_one_prints_one_line_of_each_kind(self):
        with new_engine() as e:
            lines = run_search(e, chessrules.START_FEN, "go depth 1")
            self.assertEqual(len(lines), 4, lines)
            self.assertEqual(lines[0], "info depth 1")
            self.assertRegex(lines[1], PV_RE)
            self.assertRegex(lines[2], NODES_RE)
            self.assertRegex(lines[3], BEST_RE)
            pv = parse(lines)[1][0]
            self.assertEqual((pv["depth"], pv["multipv"], pv["bound"]), (1, 1, ""))
            self.assertTrue(lines[1].endswith(" "), "a pv line ends with a space")

    def test_lines_are_well_formed_and_every_move_is_legal(self):
        depth = 5 if LIGHT else 8
        with new_engine() as e:
            for fen in SAMPLE_FENS:
                lines = run_search(e, fen, "go depth %d" % depth)
                depths, pvs, finals, best, others = parse(lines)
                self.assertEqual(others, [], fen)
                self.assertEqual(depths, list(range(1, depth + 1)), fen)
                self.assertTrue(finals, fen)
                self.assertTrue(lines[-2].startswith("info nodes"), fen)
                self.assertEqual(sorted(set(p["depth"] for p in pvs)), depths, fen)
                # Each iteration's report follows its "info depth" line.
                current = 0
                for line in lines:
                    if DEPTH_RE.match(line):
                        current = int(DEPTH_RE.match(line).group(1))
                    elif PV_RE.match(line):
                        self.assertEqual(int(PV_RE.match(line).group(1)), current, line)
                for p in pvs:
                    assert_legal_sequence(self, fen, p["pv"])
                    self.assertGreaterEqual(p["seldepth"], 0)
                final = [p for p in pvs if p["depth"] == depth and not p["bound"]]
                self.assertTrue(final, fen)
                self.assertEqual(best[0], final[-1]["pv"][0], fen)
                moves = [best[0]] + ([best[1]] if best[1] else [])
                assert_legal_sequence(self, fen, moves)
                self.assertGreaterEqual(finals[-1], final[-1]["nodes"])

    def test_shared_search_gives_legal_results(self):
        # Split points hand moves to helper threads; the results must stay sound.
        depth = 6 if LIGHT else 10
        with new_engine(threads=4, **{"Minimum Split Depth": 4}) as e:
            for fen in SAMPLE_FENS:
                lines = run_search(e, fen, "go depth %d" % depth, timeout=120)
                depths, pvs, finals, best, others = parse(lines)
                self.assertEqual(others, [], fen)
                self.assertEqual(depths, list(range(1, depth + 1)), fen)
                for p in pvs:
                    assert_legal_sequence(self, fen, p["pv"])
                assert_legal_sequence(self, fen, [best[0]] + ([best[1]] if best[1] else []))

    def test_checkmated_and_stalemated_roots(self):
        cases = [
            ("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", "mate 0"),
            ("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "cp 0"),
        ]
        with new_engine() as e:
            for fen, score in cases:
                lines = run_search(e, fen, "go depth 6")
                self.assertEqual(lines[0], "info depth 0 score " + score, lines)
                self.assertRegex(lines[1], NODES_RE)
                self.assertEqual(lines[2], "bestmove (none)")
                self.assertEqual(len(lines), 3, lines)

    def test_mates_are_reported_and_played(self):
        # (fen, moves to mate, the mating first moves)
        # (fen, moves to mate, the only mating first move); checked by brute force.
        cases = [
            ("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 1, "d1d8"),
            ("r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 1, "h5f7"),
            ("r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", 2, "d5f6"),
            ("k7/8/8/2K5/8/8/8/7R w - - 0 1", 2, "c5b6"),
            ("r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", 3, "f6a6"),
        ]
        depth = 6 if LIGHT else 8
        with new_engine() as e:
            for fen, n, first in cases:
                lines = run_search(e, fen, "go depth %d" % depth)
                _, pvs, _, best, _ = parse(lines)
                last = [p for p in pvs if p["depth"] == depth][-1]
                self.assertEqual(mate_score(last), n, (fen, last))
                self.assertEqual(best[0], first, fen)
                self.assertEqual(len(last["pv"]), 2 * n - 1, (fen, last["pv"]))
                assert_legal_sequence(self, fen, last["pv"])
                board = chessrules.Board(fen)
                for m in last["pv"]:
                    board.play(m)
                self.assertEqual(board.outcome(), "checkmate", (fen, last["pv"]))

    def test_the_mated_side_reports_a_negative_mate(self):
        # Black's only move is Kg8, answered by Ra8 mate.
        fen = "7k/8/6K1/8/8/8/8/R7 b - - 0 1"
        with new_engine() as e:
            _, pvs, _, best, _ = parse(run_search(e, fen, "go depth 6"))
            self.assertEqual(mate_score(pvs[-1]), -1, pvs[-1])

    def test_the_pv_ends_with_a_move_that_ends_the_game(self):
        # White, lost against two rooks, checks for ever: Qe8+ Kh7 Qh5+ Kg8. A search of the
        # first position has put black's replies in the table, as earlier moves of a game
        # do. Where Qe8+ only repeats a position the reply follows it, to ponder on; where
        # it is the third occurrence, or the fiftieth move without capture or pawn move,
        # the game is over and the line ends with it.
        start = "6k1/6p1/8/7Q/8/8/1rr5/7K w - - %d 60"
        checked = "4Q1k1/6p1/8/8/8/8/1rr5/7K b - - 0 60"
        once = "g8h7 e8h5 h7g8".split()
        cases = [  # (what, position, the pv of every iteration, ponder move)
            ("second occurrence", position_cmd(checked, once), ["h5e8", "g8h7"], "g8h7"),
            ("third occurrence", position_cmd(checked, once + ["h5e8"] + once), ["h5e8"], None),
            ("fifty-move rule", position_cmd(start % 99), ["h5e8"], None),
        ]
        depth = 6 if LIGHT else 10
        for what, game, pv, ponder in cases:
            with new_engine() as e:
                warm = parse(run_search(e, start % 0, "go depth %d" % depth))
                self.assertEqual(warm[3], ("h5e8", "g8h7"), what)
                e.send(game)
                e.send("go depth %d" % depth)
                _, pvs, _, best, _ = parse(e.read_until("bestmove", 60))
                self.assertEqual(len(pvs), depth, what)
                for p in pvs:
                    self.assertEqual((p["score"], p["pv"]), ("cp 0", pv), what)
                self.assertEqual(best, ("h5e8", ponder), what)


class SearchControls(unittest.TestCase):
    def test_multipv_gives_ordered_lines_per_iteration(self):
        depth = 5 if LIGHT else 7
        with new_engine(MultiPV=3) as e:
            lines = run_search(e, chessrules.START_FEN, "go depth %d" % depth)
            depths, pvs, _, best, others = parse(lines)
            self.assertEqual(others, [])
            for d in depths:
                group = [p for p in pvs if p["depth"] == d]
                self.assertEqual([p["multipv"] for p in group], [1, 2, 3], d)
                firsts = [p["pv"][0] for p in group]
                self.assertEqual(len(set(firsts)), 3, group)
                scores = [int(p["score"].split()[1]) for p in group]
                self.assertEqual(scores, sorted(scores, reverse=True), group)
                self.assertTrue(all(not p["bound"] for p in group), group)
            self.assertEqual(best[0], [p for p in pvs if p["depth"] == depth][0]["pv"][0])

    def test_multipv_larger_than_the_move_count(self):
        fen = "4k3/8/8/8/8/8/8/4K2R w K - 0 1"
        board = chessrules.Board(fen)
        with new_engine(MultiPV=50) as e:
            _, pvs, _, best, _ = parse(run_search(e, fen, "go depth 4"))
            last = [p for p in pvs if p["depth"] == 4]
            self.assertEqual(len(last), len(board.legal_moves()))
            self.assertEqual(sorted(p["pv"][0] for p in last), board.legal_moves())

    def test_searchmoves_restricts_the_root(self):
        allowed = {"a2a3", "h2h3"}
        with new_engine() as e:
            lines = run_search(e, chessrules.START_FEN, "go depth 6 searchmoves a2a3 h2h3")
            _, pvs, _, best, _ = parse(lines)
            self.assertIn(best[0], allowed)
            self.assertTrue(all(p["pv"][0] in allowed for p in pvs), pvs)

    def test_single_searchmove(self):
        with new_engine() as e:
            _, pvs, _, best, _ = parse(run_search(e, KIWIPETE, "go depth 5 searchmoves a2a4"))
            self.assertEqual(best[0], "a2a4")

    def test_weak_skill_levels_still_play_legal_moves(self):
        for level in (0, 10, 19):
            with new_engine(**{"Skill Level": level}) as e:
                for fen in SAMPLE_FENS[:3]:
                    lines = run_search(e, fen, "go depth 5")
                    _, pvs, _, best, others = parse(lines)
                    self.assertEqual(others, [])
                    # Four lines are searched but only the MultiPV option's number printed.
                    self.assertTrue(all(p["multipv"] == 1 for p in pvs), pvs)
                    moves = [best[0]] + ([best[1]] if best[1] else [])
                    assert_legal_sequence(self, fen, moves)

    def test_clear_hash_and_a_new_hash_size_between_searches(self):
        with new_engine() as e:
            first = parse(run_search(e, KIWIPETE, "go depth 6"))
            e.send("setoption name Clear Hash")
            again = parse(run_search(e, KIWIPETE, "go depth 6"))
            self.assertEqual(first[2], again[2], "a cleared table searches like a fresh one")
            e.send("setoption name Hash value 1")
            assert_legal_sequence(self, KIWIPETE, [parse(run_search(e, KIWIPETE, "go depth 6"))[3][0]])

    def test_chess960_castling_is_written_king_takes_rook(self):
        cases = [
            # (Chess960, fen, castling move as the engine must write it)
            ("true", "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w HAha - 0 1", "e1h1"),
            ("true", "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w HAha - 0 1", "e1a1"),
            # The king already on g1: castling moves only the rook.
            ("true", "r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1", "g1h1"),
            ("false", "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", "e1g1"),
        ]
        for chess960, fen, castle in cases:
            with new_engine(UCI_Chess960=chess960) as e:
                lines = run_search(e, fen, "go depth 4 searchmoves " + castle)
                _, pvs, _, best, _ = parse(lines)
                self.assertEqual(best[0], castle, lines)
                self.assertTrue(pvs and all(p["pv"][0] == castle for p in pvs), lines)


class SearchLog(unittest.TestCase):
    def test_log_file_lines(self):
        import tempfile
        legal = "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1"
        mated = "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3"
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "log.txt")
            with new_engine(**{"Use Search Log": "true", "Search Log Filename": path}) as e:
                run_search(e, legal, "go depth 4")
                run_search(e, chessrules.START_FEN, "go depth 9")
                run_search(e, mated, "go depth 3")
                e.sync()
            with open(path) as f:
                text = f.read()
        blocks = text.split("\nSearching: ")
        self.assertEqual(blocks[0], "")
        self.assertEqual(len(blocks), 4, text)
        head = "infinite: 0 ponder: 0 time: 0 increment: 0 moves to go: 0"
        first = blocks[1].split("\n")
        self.assertEqual(first[0], " ".join(legal.split()[:4]))
        self.assertEqual(first[1], head)
        for i, line in enumerate(first[2:6]):
            self.assertEqual(line[:2], "%2d" % (i + 1))
            self.assertEqual(line[2:10], "      #2")
            self.assertEqual(line[10:18], "   00:00")
            self.assertRegex(line[18:28], r"^[ \d]{7}[\dKM ]  $")
            self.assertEqual(line[28:], "Nf6+ gxf6 Bxf7# ")
        self.assertRegex(first[6], r"^Nodes: \d+$")
        self.assertRegex(first[7], r"^Nodes/second: \d+$")
        self.assertEqual(first[8:10], ["Best move: Nf6+", "Ponder move: gxf6"])
        # Scores in pawns with a sign; long variations wrap after 53 columns.
        lines = blocks[2].split("\n")
        iterations = [l for l in lines[2:] if re.match(r"^[ \d]\d ", l)]
        self.assertEqual(len(iterations), 9)
        for line in iterations:
            self.assertRegex(line[2:10], r"^ *[+-]\d+\.\d\d$")
        for line in lines:
            if line.startswith(" " * 28):
                self.assertTrue(line[28:].strip())
            self.assertLessEqual(len(line), 28 + 53 + 8, line)
        last = blocks[3].split("\n")
        self.assertEqual(last[-3:], ["Best move: (none)", "Ponder move: (none)", ""])


    def test_log_does_not_change_the_search(self):
        # Writing the variations in SAN makes their moves on the board; those are not
        # searched nodes, so the node counts, and what the search decides from them, stay.
        import tempfile
        depth = 8 if LIGHT else 12
        results = []
        with tempfile.TemporaryDirectory() as tmp:
            for log in ("false", "true"):
                options = {"Use Search Log": log,
                           "Search Log Filename": os.path.join(tmp, "log.txt")}
                with new_engine(**options) as e:
                    for fen in (chessrules.START_FEN, KIWIPETE):
                        _, pvs, finals, best, _ = parse(run_search(e, fen, "go depth %d" % depth,
                                                                   timeout=120))
                        results.append((log, fen, finals[-1], best,
                                        [(p["depth"], p["score"], p["nodes"], p["pv"]) for p in pvs]))
            self.assertTrue(os.path.getsize(os.path.join(tmp, "log.txt")) > 0)
        self.assertEqual([r[1:] for r in results[:2]], [r[1:] for r in results[2:]])


class SearchRepeatability(unittest.TestCase):
    def test_single_thread_searches_repeat_exactly(self):
        depth = 7 if LIGHT else 10
        results = []
        for _ in range(2):
            with new_engine() as e:
                lines = run_search(e, KIWIPETE, "go depth %d" % depth, timeout=120)
                _, pvs, finals, best, _ = parse(lines)
                results.append((finals[-1], best, [p["pv"] for p in pvs]))
        self.assertEqual(results[0], results[1])

    def test_a_fixed_node_game_repeats_in_one_process_only_after_the_table_is_emptied(self):
        # A tournament manager keeps the process for many games and sends the options again
        # at each game start. The table outlives ucinewgame and a Hash of the same size, so
        # a game then depends on the games before it; Clear Hash or a real change of size
        # gives the next game an empty table and so the same moves and node counts.
        plies, nodes = 8, 5000 if LIGHT else 20000
        cases = [
            # (commands after the first game's ucinewgame, second game identical to the first)
            (["setoption name Clear Hash"], True),
            # As a manager sends its option list (Hash=16 Clear Hash=true) at a game start.
            (["setoption name Hash value 16", "setoption name Clear Hash value true"], True),
            # A table of another size and back again: allocated anew and zeroed each time.
            (["setoption name Hash value 32", "setoption name Hash value 16"], True),
            ([], False),
            (["setoption name Hash value 16"], False),
            # 31 MB gives the same 16 MB table (the size is rounded down to a power of two).
            (["setoption name Hash value 31"], False),
            (["setoption name Clear Hash value false"], False),
        ]
        for between, identical in cases:
            with new_engine(Hash=16) as e:
                first = play_fixed_node_game(e, plies, nodes)
                e.send("ucinewgame")
                for command in between:
                    e.send(command)
                second = play_fixed_node_game(e, plies, nodes)
            if identical:
                self.assertEqual(first, second, between)
            else:
                self.assertTrue(first != second, "%s: the table was kept, so the second game "
                                "should have searched differently" % between)


def play_fixed_node_game(e, plies, nodes):
    """A game of the engine against itself from the start position, `go nodes` for every
    move; per move the iterations (depth, score, nodes, pv), the final node count and the
    bestmove line."""
    moves, record = [], []
    for _ in range(plies):
        e.send("position startpos" + (" moves " + " ".join(moves) if moves else ""))
        e.send("go nodes %d" % nodes)
        _, pvs, finals, best, _ = parse(e.read_until(lambda l: l.startswith("bestmove"), 60))
        record.append(([(p["depth"], p["score"], p["nodes"], p["pv"]) for p in pvs], finals, best))
        moves.append(best[0])
    return record


def load_wac():
    path = os.path.join(DATA, "wac.epd")
    out = []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            fields = line.split()
            fen = " ".join(fields[:4]) + " 0 1"
            bm = line[line.index(" bm ") + 4:].split(";")[0].split()
            ident = line.split('id "')[1].split('"')[0]
            out.append((ident, fen, bm))
    return out


class Tactics(unittest.TestCase):
    """Win at Chess: counts the positions whose best move the search finds."""

    def solve(self, positions, go):
        solved = []
        with new_engine(Hash=16) as e:
            for ident, fen, bm in positions:
                board = chessrules.Board(fen)
                wanted = {san_to_uci(board, s) for s in bm}
                self.assertNotIn(None, wanted, (ident, bm))
                lines = run_search(e, fen, go, timeout=120)
                best = parse(lines)[3][0]
                self.assertIn(best, board.legal_moves(), ident)
                if best in wanted:
                    solved.append(ident)
        return solved

    def test_quick_sample(self):
        positions = load_wac()[:12 if LIGHT else 40]
        solved = self.solve(positions, "go nodes %d" % (20000 if LIGHT else 100000))
        print("\nWAC sample: %d of %d solved" % (len(solved), len(positions)))
        self.assertGreaterEqual(len(solved), len(positions) // 2)

    @unittest.skipUnless(SLOW_TESTS, "TEST_SLOW=1 runs the whole suite")
    def test_whole_suite(self):
        positions = load_wac()
        solved = self.solve(positions, "go nodes 1000000")
        print("\nWAC: %d of %d solved at 1M nodes" % (len(solved), len(positions)))
        self.assertGreaterEqual(len(solved), len(positions) * 3 // 4)


if __name__ == "__main__":
    unittest.main()
