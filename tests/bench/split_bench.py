#!/usr/bin/env python3
"""Parallel search speed and time to depth as a user's machine sees them: the engine pinned
to N CPUs with the thread settings a machine of N processors gets by default (Threads = N,
Minimum Split Depth 4 below 8 processors and 7 from 8 on), ten middlegame positions, each
searched to a fixed depth after ucinewgame and a cleared table.

Usage: split_bench.py [options] BINARY [BINARY ...]    (split_bench.py -h lists them)

speed = nodes per second relative to one thread of the same binary; time to depth = the
total time of the ten searches relative to one thread. Several binaries are measured in
turns (A B A B ...) and the medians of the rounds are compared. The one-thread runs of all
rounds and binaries run at the same time, each on a CPU of its own (they take longest and
do not disturb one another much); the multi-threaded runs one after the other. A binary
built with BUILD=stats prints its thread counters, which --stats collects.

--threads 3x15 runs 15 threads on 3 CPUs (the other settings those of 3 processors), for
the cost of oversubscription: compare with --threads 3 in the same call.

--split-depths 4,7 runs every multi-threaded configuration once with each of these values
of "Minimum Split Depth" in turn, instead of the default of its processor count, and
compares their times to depth: what a user measures to choose the setting for a machine
(make split-depth-bench, a few minutes on eight CPUs).
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "uci"))

from driver import Engine, allowed_cpus, parse_cpus  # noqa: E402

# Ten middlegames of the benchmark's positions.
POSITIONS = [
    "4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19",
    "rq3rk1/ppp2ppp/1bnpb3/3N2B1/3NP3/7P/PPPQ1PP1/2KR3R w - - 7 14",
    "r1bq1r1k/1pp1n1pp/1p1p4/4p2Q/4Pp2/1BNP4/PPP2PPP/3R1RK1 w - - 2 14",
    "r3r1k1/2p2ppp/p1p1bn2/8/1q2P3/2NPQN2/PPP3PP/R4RK1 b - - 2 15",
    "r1bbk1nr/pp3p1p/2n5/1N4p1/2Np1B2/8/PPP2PPP/2KR1B1R w kq - 0 13",
    "r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16",
    "4r1k1/r1q2ppp/ppp2n2/4P3/5Rb1/1N1BQ3/PPP3PP/R5K1 w - - 1 17",
    "2rqkb1r/ppp2p2/2npb1p1/1N1Nn2p/2P1PP2/8/PP2B1PP/R1BQK2R b KQ - 0 11",
    "r1bq1r1k/b1p1npp1/p2p3p/1p6/3PP3/1B2NN2/PP3PPP/R2Q1RK1 w - - 1 16",
    "3r1rk1/p5pp/bpp1pp2/8/q1PP1P2/b3P3/P2NQRPP/1R2B1K1 b - - 6 22",
]


def default_options(ncpus, threads=None, split_depth=None):
    return {"Threads": threads or ncpus,
            "Minimum Split Depth": split_depth or (7 if ncpus >= 8 else 4)}


def parse_config(text):
    """'4' is 4 threads on 4 CPUs, '3x15' 15 threads on 3 CPUs."""
    n, _, t = text.partition("x")
    return int(n), int(t or n)


def run(binary, cpus, options, args):
    """(total ms, total nodes, stats text) of the ten searches."""
    cmd = ["taskset", "-c", ",".join(map(str, cpus)), binary]
    total_ms = total_nodes = 0
    with Engine(command=cmd) as e:
        e.send("uci")
        e.read_until(lambda l: l == "uciok")
        for name, value in options.items():
            e.send("setoption name %s value %s" % (name, value))
        e.send("setoption name Hash value %d" % args.hash)
        e.send("setoption name OwnBook value false")
        for fen in POSITIONS[:args.positions]:
            e.send("ucinewgame")
            e.send("setoption name Clear Hash value true")
            e.send("position fen " + fen)
            e.sync()
            e.send("go depth %d" % args.depth)
            lines = e.read_until("bestmove", timeout=3600)
            final = [l for l in lines if l.startswith("info nodes ")][-1]
            m = re.match(r"info nodes (\d+) nps \d+ time (\d+)", final)
            total_nodes += int(m.group(1))
            total_ms += int(m.group(2))
        e.quit(timeout=60)
        stats = e.stderr_text()
    return total_ms, total_nodes, stats


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("binaries", nargs="+")
    ap.add_argument("--cpus", default="", help="CPUs for the multi-threaded runs (default "
                    "0-7; with --split-depths, all this process may use)")
    ap.add_argument("--one-cpus", default="", help="CPUs for the one-thread runs "
                    "(one each; default: the same list)")
    ap.add_argument("--threads", default="", help="CPU counts to measure besides 1 "
                    "(default 4,8; with --split-depths, all CPUs of --cpus)")
    ap.add_argument("--split-depths", default="", help="Minimum Split Depth values to "
                    "compare, e.g. 4,7 (default: that of the processor count)")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--depth", type=int, default=16)
    ap.add_argument("--hash", type=int, default=256)
    ap.add_argument("--positions", type=int, default=len(POSITIONS))
    ap.add_argument("--options", default="", help="extra 'Name=value,...' for every run")
    ap.add_argument("--no-single", action="store_true", help="skip the one-thread runs")
    ap.add_argument("--stats", action="store_true", help="print the thread counters")
    args = ap.parse_args()

    cpus = parse_cpus(args.cpus or (",".join(map(str, allowed_cpus())) if args.split_depths
                                    else "0-7"))
    split_depths = [int(d) for d in args.split_depths.split(",") if d] or [None]
    threads = args.threads or (str(len(cpus)) if args.split_depths else "4,8")
    configs = [parse_config(x) + (d,) for x in threads.split(",") if x for d in split_depths]
    extra = dict(kv.split("=", 1) for kv in args.options.split(",") if kv)
    results = {}  # (binary, (ncpus, threads)) -> list of (ms, nodes)

    def label(c):
        return ("%2d CPUs" % c[0] + ("" if c[0] == c[1] else ", %d threads" % c[1]) +
                (", split depth %d" % c[2] if c[2] else ""))

    def note(b, c, ms, nodes, stats):
        results.setdefault((b, c), []).append((ms, nodes))
        print("  %-40s %s: %8d ms %11d nodes %9d nps" % (b[-40:], label(c), ms, nodes,
              nodes * 1000 // max(ms, 1)), flush=True)
        if args.stats and stats.strip():
            print("\n".join("      " + l for l in stats.splitlines() if l.strip()), flush=True)

    if not args.no_single:
        one = parse_cpus(args.one_cpus) if args.one_cpus else cpus
        jobs = [(r, b) for r in range(args.rounds) for b in args.binaries]
        print("one thread: %d runs, %d at once" % (len(jobs), len(one)), flush=True)
        lock = threading.Lock()
        pending = list(jobs)

        def worker(cpu):
            while True:
                with lock:
                    if not pending:
                        return
                    r, b = pending.pop(0)
                opts = dict(default_options(1), **extra)
                ms, nodes, stats = run(b, [cpu], opts, args)
                with lock:
                    note(b, (1, 1, None), ms, nodes, stats)

        ts = [threading.Thread(target=worker, args=(c,)) for c in one]
        for t in ts:
            t.start()
        for t in ts:
            t.join()

    for r in range(args.rounds):
        print("round %d" % (r + 1), flush=True)
        for c in configs:
            for b in args.binaries:
                opts = dict(default_options(*c), **extra)
                ms, nodes, stats = run(b, cpus[:c[0]], opts, args)
                note(b, c, ms, nodes, stats)

    print("\nmedians (speed and time to depth relative to one thread of the same binary; "
          "an oversubscribed run also relative to as many threads as CPUs)")
    for b in args.binaries:
        base = results.get((b, (1, 1, None)))
        if base:
            t1 = statistics.median(ms for ms, _ in base)
            s1 = statistics.median(nodes * 1000.0 / ms for ms, nodes in base)
        print(b)
        for c in [(1, 1, None)] + configs:
            rs = results.get((b, c))
            if not rs:
                continue
            t = statistics.median(ms for ms, _ in rs)
            s = statistics.median(nodes * 1000.0 / ms for ms, nodes in rs)
            rel = "  speed %.2fx  time to depth %.3f" % (s / s1, t / t1) if base else ""
            same = results.get((b, (c[0], c[0], c[2])))
            if c[0] != c[1] and same:
                rel += "  time %.2fx that of %d threads" % (
                    t / statistics.median(ms for ms, _ in same), c[0])
            first = results.get((b, c[:2] + (split_depths[0],)))
            if c[2] is not None and c[2] != split_depths[0] and first:
                rel += "  time %.3f of split depth %d's" % (
                    t / statistics.median(ms for ms, _ in first), split_depths[0])
            print("  %s: %8.0f ms %9.0f nps%s   runs: %s" % (
                label(c), t, s, rel, " ".join("%d" % ms for ms, _ in rs)))


if __name__ == "__main__":
    main()
