#!/usr/bin/env python3
"""A small match runner: engine A against engine B under a GUI-kept clock, several games at
once, each engine pinned to its own CPUs, and the result as Elo with its 95% error.

Usage: match.py [options]    (match.py -h lists them)

Example, four threads against one at 10 s + 0.1 s:
  match.py --games 100 --tc 10+0.1 --a-options "Threads=4,Minimum Split Depth=4" \
           --a-cpus 4 --b-options "Threads=1" --b-cpus 1 --cpus 0-14

Openings are pairs: each is played twice with the colours swapped, so that an unbalanced
opening cancels out. Games are checked move by move by the rules model of tests/uci; a side
that runs out of time loses the game (and the line says so). Results go to standard output
as the games end, so that an interrupted match still tells what it played.
"""
import argparse
import math
import os
import queue
import random
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "uci"))

import chessrules  # noqa: E402
import games  # noqa: E402
from driver import parse_cpus  # noqa: E402


def parse_options(text):
    opts = {}
    for item in filter(None, (s.strip() for s in text.split(","))):
        name, _, value = item.partition("=")
        opts[name.strip()] = value.strip()
    return opts


def parse_tc(text):
    base, _, inc = text.partition("+")
    return int(float(base) * 1000), int(float(inc or 0) * 1000)


def opening(pair, extra_plies):
    """A short opening from the fixed list, extended by a few seeded random legal plies."""
    moves = games.OPENINGS[pair % len(games.OPENINGS)].split()
    board = chessrules.Board()
    for m in moves:
        board.play(m)
    rng = random.Random(1000 + pair)
    for _ in range(extra_plies):
        legal = sorted(board.legal_moves())
        if not legal:
            break
        m = rng.choice(legal)
        board.play(m)
        moves.append(m)
    return " ".join(moves)


def elo(score):
    score = min(max(score, 1e-6), 1 - 1e-6)
    return -400.0 * math.log10(1.0 / score - 1.0)


def summary(points):
    """(games, wins, draws, losses, elo, 95% error) from A's point of view."""
    n = len(points)
    if not n:
        return 0, 0, 0, 0, 0.0, 0.0
    w, d = points.count(1.0), points.count(0.5)
    mean = sum(points) / n
    var = sum((p - mean) ** 2 for p in points) / n
    se = math.sqrt(var / n)
    err = (elo(mean + 1.96 * se) - elo(mean - 1.96 * se)) / 2 if se > 0 else 0.0
    return n, w, d, n - w - d, elo(mean), err


class Side:
    def __init__(self, binary, options, ncpus):
        self.binary, self.options, self.ncpus = binary, dict({"Ponder": "false"}, **options), ncpus

    def start(self, cpus):
        cmd = ["taskset", "-c", ",".join(map(str, cpus)), self.binary] if cpus else [self.binary]
        return games.new_engine(self.options, command=cmd)


def worker(slot, cpus, a, b, jobs, results, args):
    ea = eb = None
    while True:
        try:
            index, pair, a_white = jobs.get_nowait()
        except queue.Empty:
            break
        if ea is None:
            ea, eb = a.start(cpus[:a.ncpus]), b.start(cpus[a.ncpus:a.ncpus + b.ncpus])
        white, black = (ea, eb) if a_white else (eb, ea)
        for e in (white, black):
            e.send("ucinewgame")
        note = ""
        try:
            reason, plies, _ = games.play_game(white, black, args.base, args.inc,
                                               opening(pair, args.random_plies), args.max_plies,
                                               args.margin)
            if reason == "checkmate":
                white_points = 0.0 if plies % 2 == 0 else 1.0
            else:
                white_points = 0.5
        except games.TimeLoss as t:
            reason, plies, note = "time", 0, str(t)
            white_points = 0.0 if t.white else 1.0
        except Exception as ex:  # a crash or a protocol fault: no result, fresh engines
            results.put((index, None, "error", 0, "%s: %s" % (type(ex).__name__, ex)))
            for e in (ea, eb):
                e.close()
            ea = eb = None
            continue
        a_points = white_points if a_white else 1.0 - white_points
        results.put((index, a_points, reason, plies, note))
        if reason == "time":
            for e in (ea, eb):
                e.close()
            ea = eb = None
    for e in (ea, eb):
        if e is not None:
            e.quit()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--a", default=os.path.join(ROOT, "build", "release", "varnock"),
                    help="binary of engine A")
    ap.add_argument("--b", default=None, help="binary of engine B (default: A's)")
    ap.add_argument("--a-options", default="", help="'Name=value,Name=value' for A")
    ap.add_argument("--b-options", default="", help="the same for B")
    ap.add_argument("--a-cpus", type=int, default=1, help="CPUs given to each A process")
    ap.add_argument("--b-cpus", type=int, default=1, help="CPUs given to each B process")
    ap.add_argument("--cpus", default="", help="CPU list to share out, e.g. 0-14 (none: no pinning)")
    ap.add_argument("--concurrency", type=int, default=0,
                    help="games at once (default: as many as the CPU list holds, else 1)")
    ap.add_argument("--games", type=int, default=100)
    ap.add_argument("--tc", default="10+0.1", help="base seconds + increment seconds")
    ap.add_argument("--random-plies", type=int, default=2,
                    help="seeded random plies added to each opening")
    ap.add_argument("--max-plies", type=int, default=400, help="adjudicated a draw after this")
    ap.add_argument("--margin", type=int, default=0, help="ms a clock may go below zero")
    args = ap.parse_args()
    args.base, args.inc = parse_tc(args.tc)

    a = Side(args.a, parse_options(args.a_options), args.a_cpus)
    b = Side(args.b or args.a, parse_options(args.b_options), args.b_cpus)
    cpus = parse_cpus(args.cpus)
    per_game = a.ncpus + b.ncpus
    slots = args.concurrency or (len(cpus) // per_game if cpus else 1)
    if cpus and slots * per_game > len(cpus):
        sys.exit("%d games at once need %d CPUs, the list has %d" % (slots, slots * per_game, len(cpus)))
    slots = max(1, slots)

    jobs = queue.Queue()
    for g in range(args.games):
        jobs.put((g, g // 2, g % 2 == 0))
    results = queue.Queue()
    print("A: %s %s (%d CPUs)\nB: %s %s (%d CPUs)\n%d games at %s, %d at once"
          % (a.binary, a.options, a.ncpus, b.binary, b.options, b.ncpus, args.games, args.tc,
             slots), flush=True)
    t0 = time.time()
    threads = []
    for s in range(slots):
        mine = cpus[s * per_game:(s + 1) * per_game] if cpus else []
        t = threading.Thread(target=worker, args=(s, mine, a, b, jobs, results, args))
        t.daemon = True
        t.start()
        threads.append(t)

    points, errors, reasons = [], 0, {}
    done = 0
    while done < args.games:
        index, p, reason, plies, note = results.get()
        done += 1
        if p is None:
            errors += 1
        else:
            points.append(p)
        reasons[reason] = reasons.get(reason, 0) + 1
        n, w, d, l, e, err = summary(points)
        print("game %3d: A %s, %s after %d plies%s   [+%d =%d -%d  %+.0f +- %.0f]"
              % (index + 1, {1.0: "wins", 0.5: "draws", 0.0: "loses", None: "-"}[p], reason,
                 plies, ("  (" + note + ")") if note else "", w, d, l, e, err), flush=True)
    for t in threads:
        t.join(timeout=30)
    n, w, d, l, e, err = summary(points)
    print("%d games in %.0f s: A +%d =%d -%d, score %.1f%%, Elo %+.1f +- %.1f (95%%); "
          "errors %d; endings %s" % (n, time.time() - t0, w, d, l,
                                     100.0 * sum(points) / max(1, n), e, err, errors, reasons),
          flush=True)


if __name__ == "__main__":
    main()
