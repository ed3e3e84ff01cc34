#!/usr/bin/env python3
"""Pondering game soak: complete games between two engine processes with Ponder on, driven
the way a GUI drives pondering.

After each move the side that moved is sent "go ponder" on its own ponder move while the
other side thinks. When the opponent then plays that move, the pondering side gets
"ponderhit" and goes on under its clock; when the opponent plays something else, it gets
"stop", its answer for the position it pondered is checked and thrown away, and it is sent
the real position and a new "go". Every bestmove and ponder move is checked by the
independent rules model (tests/uci/chessrules.py), every answer against the clock the
harness keeps (from the "go", or from the "ponderhit", to the bestmove), and each engine
must end with exit status 0 and nothing from a sanitizer on standard error.

    python3 tests/soak/ponder_games.py [--bin PATH] [--games N] [--parallel N]
        [--threads 1,4] [--base MS] [--inc MS] [--grace MS] [--max-plies N] [--seed N]

Games alternate between the thread counts given; --parallel games run at once. Prints a
line per game and a summary: games, moves, ponder hits and misses, faults. Exit status 0
when there was no fault.
"""
import argparse
import os
import random
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "uci"))

import chessrules  # noqa: E402
import driver  # noqa: E402

SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "WARNING: ThreadSanitizer", "ERROR: ThreadSanitizer", "SUMMARY: ")

# Short, varied openings so that two deterministic engines do not repeat one game.
OPENINGS = ["e2e4 e7e5", "d2d4 d7d5", "c2c4 e7e5", "g1f3 d7d5", "e2e4 c7c5", "d2d4 g8f6",
            "e2e4 e7e6", "e2e4 c7c6", "b2b3 e7e5", "f2f4 d7d5", "e2e4 d7d6", "g2g3 g7g6",
            "d2d4 f7f5", "c2c4 c7c5", "e2e3 e7e5", "b1c3 d7d5", "a2a3 e7e5", "h2h3 d7d5"]


class Fault(AssertionError):
    pass


class Side:
    """One engine process and what the GUI knows about it."""

    def __init__(self, binary, threads):
        driver.BIN = binary
        self.e = driver.Engine()
        self.e.send("uci")
        self.e.read_until(lambda l: l == "uciok", 60)
        for name, value in (("Threads", threads), ("Ponder", "true"), ("OwnBook", "false"),
                            ("Hash", 16)):
            self.e.send("setoption name %s value %s" % (name, value))
        self.e.sync(60)
        self.pondering = None  # the move it ponders on, while it does

    def bestmove(self, timeout):
        lines = self.e.read_until("bestmove", timeout)
        for l in lines:
            if not (l.startswith("info") or l.startswith("bestmove")):
                raise Fault("unexpected line %r during a search" % l)
        w = lines[-1].split()
        if len(w) not in (2, 4) or (len(w) == 4 and w[2] != "ponder"):
            raise Fault("malformed answer %r" % lines[-1])
        return w[1], (w[3] if len(w) == 4 else None)

    def close(self):
        status = self.e.quit(60)
        err = self.e.stderr_text()
        for mark in SANITIZER_MARKS:
            if mark in err:
                raise Fault("sanitizer report:\n" + err[-4000:])
        if status != 0:
            raise Fault("exit status %d; stderr:\n%s" % (status, err[-2000:]))


def legal(board, move):
    return move in board.legal_moves()


def clock_text(clocks, inc):
    return "wtime %d btime %d winc %d binc %d" % (max(clocks[True], 1), max(clocks[False], 1),
                                                  inc, inc)


def play_game(white, black, opening, base, inc, grace, max_plies, stats):
    board = chessrules.Board()
    moves = opening.split()
    for m in moves:
        board.play(m)
    sides = {True: white, False: black}
    clocks = {True: base, False: base}
    while True:
        reason = board.outcome()
        if reason:
            return reason, len(moves)
        if len(moves) >= max_plies:
            return "adjudication", len(moves)
        us = board.white
        side, other = sides[us], sides[not us]
        position = "position startpos moves " + " ".join(moves)
        last = moves[-1] if moves else None

        if side.pondering is not None and side.pondering == last:
            # The expected move came: the search goes on, now on our clock.
            start = time.monotonic()
            side.e.send("ponderhit")
            stats["hits"] += 1
        else:
            if side.pondering is not None:
                # A wrong guess: the ponder search ends and its answer, for the position
                # it pondered, must still be a legal move there.
                side.e.send("stop")
                best, _ = side.bestmove(30)
                if best != "(none)" and not legal(side.pondered, best):
                    raise Fault("illegal bestmove %s after stop in the pondered position "
                                "(%s then %s)" % (best, " ".join(moves[:-1]), side.pondering))
                stats["misses"] += 1
            side.e.send(position)
            start = time.monotonic()
            side.e.send("go " + clock_text(clocks, inc))
        side.pondering = None
        best, ponder = side.bestmove(max(10.0, clocks[us] / 1000.0 + 10.0))
        used = int((time.monotonic() - start) * 1000)
        clocks[us] -= used
        if clocks[us] < -grace:
            raise Fault("%s lost on time at ply %d (used %d ms)"
                        % ("white" if us else "black", len(moves), used))
        clocks[us] += inc
        if not legal(board, best):
            raise Fault("illegal bestmove %s after %s" % (best, position))
        board.play(best)
        moves.append(best)
        stats["moves"] += 1
        if ponder is not None:
            if not legal(board, ponder):
                raise Fault("illegal ponder move %s after %s %s" % (ponder, position, best))
            # Ponder while the other side thinks, with the clocks as they stand.
            side.e.send("position startpos moves " + " ".join(moves + [ponder]))
            side.e.send("go ponder " + clock_text(clocks, inc))
            side.pondering = ponder
            side.pondered = board.copy()
            side.pondered.play(ponder)


def run_pair(args, threads, game_numbers, results, lock, log):
    """Plays the given games with one pair of engines, alternating colours."""
    a = b = None
    try:
        a, b = Side(args.bin, threads), Side(args.bin, threads)
        for g in game_numbers:
            white, black = (a, b) if g % 2 == 0 else (b, a)
            for s in (white, black):
                if s.pondering is not None:
                    s.e.send("stop")
                    s.bestmove(30)
                    s.pondering = None
                s.e.send("ucinewgame")
            stats = {"moves": 0, "hits": 0, "misses": 0}
            try:
                reason, plies = play_game(white, black, OPENINGS[g % len(OPENINGS)], args.base,
                                          args.inc, args.grace, args.max_plies, stats)
                fault = None
            except (Fault, driver.EngineTimeout, chessrules_error()) as e:
                reason, plies, fault = "fault", 0, str(e)
            with lock:
                results.append((g, threads, reason, stats, fault))
                log("game %d (%d thread%s): %s after %d moves, ponder %d hits %d misses%s" % (
                    g + 1, threads, "" if threads == 1 else "s", reason, stats["moves"],
                    stats["hits"], stats["misses"], (": " + fault) if fault else ""))
            if fault:
                # A fault may leave the pair in any state: start a fresh one.
                for s in (a, b):
                    s.e.close()
                a, b = Side(args.bin, threads), Side(args.bin, threads)
        for s in (a, b):
            if s.pondering is not None:
                s.e.send("stop")
                s.bestmove(30)
        for s in (a, b):
            s.close()
        a = b = None
    except (Fault, driver.EngineTimeout) as e:
        with lock:
            results.append((-1, threads, "fault", {"moves": 0, "hits": 0, "misses": 0}, str(e)))
            log("engine pair (%d threads): %s" % (threads, e))
    finally:
        for s in (a, b):
            if s is not None:
                s.e.close()


def chessrules_error():
    return ValueError


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--bin", default=driver.BIN)
    ap.add_argument("--games", type=int, default=20)
    ap.add_argument("--parallel", type=int, default=2)
    ap.add_argument("--threads", default="1,4")
    ap.add_argument("--base", type=int, default=3000, help="ms per game and side")
    ap.add_argument("--inc", type=int, default=50, help="ms per move")
    ap.add_argument("--grace", type=int, default=100,
                    help="ms a clock may go below zero (pipe and scheduler lag)")
    ap.add_argument("--max-plies", type=int, default=200)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    threads = [int(t) for t in args.threads.split(",")]
    rng = random.Random(args.seed)
    global OPENINGS
    OPENINGS = OPENINGS[:]
    rng.shuffle(OPENINGS)

    # Game g goes to slot g % parallel; a slot's thread count is fixed by its index.
    lock = threading.Lock()
    results = []
    t0 = time.time()
    log = lambda s: print("%6.0fs %s" % (time.time() - t0, s), flush=True)
    workers = []
    for slot in range(args.parallel):
        games = [g for g in range(args.games) if g % args.parallel == slot]
        t = threading.Thread(target=run_pair,
                             args=(args, threads[slot % len(threads)], games, results, lock, log))
        t.start()
        workers.append(t)
    for t in workers:
        t.join()

    faults = [r for r in results if r[2] == "fault"]
    games = [r for r in results if r[0] >= 0]
    by_threads = {}
    for _, th, reason, st, _ in games:
        d = by_threads.setdefault(th, {"games": 0, "moves": 0, "hits": 0, "misses": 0})
        d["games"] += 1
        for k in ("moves", "hits", "misses"):
            d[k] += st[k]
    print("ponder soak: %s, %.0f s, %d+%d ms clocks" % (args.bin, time.time() - t0, args.base,
                                                       args.inc))
    for th in sorted(by_threads):
        d = by_threads[th]
        print("  %d thread%s: %d games, %d moves, ponder hits %d, misses %d" % (
            th, "" if th == 1 else "s", d["games"], d["moves"], d["hits"], d["misses"]))
    reasons = {}
    for r in games:
        reasons[r[2]] = reasons.get(r[2], 0) + 1
    print("  results: %s" % ", ".join("%s %d" % kv for kv in sorted(reasons.items())))
    print("  faults: %d" % len(faults))
    for f in faults:
        print("    game %d: %s" % (f[0] + 1, f[4]))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
