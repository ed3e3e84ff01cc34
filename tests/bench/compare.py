#!/usr/bin/env python3
"""Speed of the working tree against an older commit, measured side by side.

Builds BASE from a clean export in a temporary directory (kept and reused per commit id) and
the working tree as it is, then runs the two alternately, A B A B, and prints the median
speed of each and their ratio. The machine is shared and noisy: only figures from one run
of this script are comparable with each other.

Usage: compare.py BASE [--kind bench|perft|middlegames] [--runs N] [--cpu LIST] [--opt pgo|lto|plain]
                  [--other-tree] [--bench-args ...]
  bench  `varnock bench` with the given arguments (default: none, the signature bench);
         both sides must print the same "Nodes searched", or the comparison fails.
  perft  the perft benchmark (tests/bench/perft_bench.cpp) over tests/data/perft-standard.epd;
         --perft-max N keeps only the depths with at most N leaves (default: all).
  middlegames  the ten middlegames (tests/bench/middlegames.py), 5 s each over UCI, one
         thread: the speed of game-like searches, whose node counts differ by design.
  --cpu  pin every run to these processors (taskset list, e.g. "6" or "6,7").
  --opt  the release build to compare (default pgo); a base older than the choice builds its
         only release build.
  --other-tree  report the speeds of a base whose search differs (different node count).
"""
import argparse
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import middlegames  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
JOBS = str(min(os.cpu_count() or 2, 8))


def sh(cmd, cwd, **kw):
    return subprocess.run(cmd, cwd=cwd, check=True, **kw)


def build(tree, kind, opt):
    # Trees from before the OPT choice know only the one release build in build/release.
    knows_opt = "OPT " in open(os.path.join(tree, "Makefile")).read()
    out = "build/release" if not knows_opt or opt == "pgo" else "build/release-" + opt
    target = out + ("/perft_bench" if kind == "perft" else "/varnock")
    sh(["make", "-s", "-j" + JOBS, target] + (["OPT=" + opt] if knows_opt else []), tree,
       stdout=subprocess.DEVNULL)
    return os.path.join(tree, target)


def base_tree(base):
    sha = subprocess.run(["git", "rev-parse", "--verify", base + "^{commit}"], cwd=ROOT,
                         check=True, capture_output=True, text=True).stdout.strip()
    tree = os.path.join(tempfile.gettempdir(), "varnock-base-" + sha[:12])
    if not os.path.isdir(os.path.join(tree, "src")):
        os.makedirs(tree, exist_ok=True)
        archive = subprocess.Popen(["git", "archive", sha], cwd=ROOT, stdout=subprocess.PIPE)
        sh(["tar", "-x", "-C", tree], ROOT, stdin=archive.stdout)
        if archive.wait() != 0:
            sys.exit("git archive failed")
    return sha[:12], tree


def run_once(binary, kind, args, cpu):
    pin = ["taskset", "-c", cpu] if cpu else []
    if kind == "middlegames":
        nps = middlegames.run_set(pin + [binary], middlegames.fens(middlegames.EPD), 5000)
        return 0, {"nps": nps}
    if kind == "perft":
        cmd = pin + [binary, os.path.join(ROOT, "tests", "data", "perft-standard.epd")]
        if args.perft_max:
            cmd.append(str(args.perft_max))
        p = subprocess.run(cmd, capture_output=True, text=True, stdin=subprocess.DEVNULL)
        if p.returncode != 0:
            sys.exit("perft benchmark failed:\n" + p.stdout + p.stderr)
        suite = re.search(r"Suite total: (\d+) nodes, \d+ ms, (\d+) nodes/second", p.stdout)
        start = re.search(r"Start position perft 6: (\d+) nodes/second", p.stdout)
        return int(suite.group(1)), {"suite": int(suite.group(2)), "start": int(start.group(1))}
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    p = subprocess.run(pin + [binary, "bench"] + args.bench_args, capture_output=True,
                       text=True, stdin=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)
    nodes = re.search(r"Nodes searched\s*: (\d+)", p.stderr)
    nps = re.search(r"Nodes/second\s*: (\d+)", p.stderr)
    if p.returncode != 0 or not nodes or not nps:
        sys.exit("bench failed:\n" + p.stderr[-2000:])
    # The bench's own figure is by the wall clock; the processor time of the run is less
    # disturbed by other programs taking the processor away (it includes the start-up).
    return int(nodes.group(1)), {"nps": int(nps.group(1)), "cpu-nps": int(int(nodes.group(1)) / cpu)}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("base")
    ap.add_argument("--kind", choices=["bench", "perft", "middlegames"], default="bench")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--cpu", default="")
    ap.add_argument("--perft-max", type=int, default=0)
    ap.add_argument("--bench-args", nargs="*", default=[])
    ap.add_argument("--other-tree", action="store_true",
                    help="report the speeds even when the node counts differ (a base from "
                         "before a change of the search)")
    ap.add_argument("--opt", choices=["pgo", "lto", "plain"], default="pgo",
                    help="release build of both sides where their Makefile offers the choice")
    args = ap.parse_args()

    sha, tree = base_tree(args.base)
    print("building base %s in %s" % (sha, tree), flush=True)
    tmp = tempfile.mkdtemp(prefix="varnock-compare-")
    try:
        binaries = {}
        for name, t in (("base", tree), ("work", ROOT)):
            b = build(t, args.kind, args.opt)
            binaries[name] = os.path.join(tmp, name)
            shutil.copy2(b, binaries[name])  # later builds in either tree cannot change it

        results = {"base": [], "work": []}
        nodes = {}
        for i in range(args.runs):
            for name in ("base", "work"):
                n, speeds = run_once(binaries[name], args.kind, args, args.cpu)
                if nodes.setdefault(name, n) != n:
                    sys.exit("%s: node count changed between runs (%d, %d)" % (name, nodes[name], n))
                results[name].append(speeds)
                print("run %d %s: %s" % (i + 1, name, " ".join(
                    "%s %d" % kv for kv in sorted(speeds.items()))), flush=True)
        if args.kind == "middlegames":
            print("nodes: searches limited by time, so not compared")
        elif nodes["base"] != nodes["work"]:
            print("NODE COUNTS DIFFER: base %d, work %d" % (nodes["base"], nodes["work"]))
            if not args.other_tree:
                return 1
            print("(--other-tree: the speeds below are of two different searches)")
        else:
            print("nodes: %d (both)" % nodes["base"])
        for key in sorted(results["base"][0]):
            b = statistics.median(r[key] for r in results["base"])
            w = statistics.median(r[key] for r in results["work"])
            print("%s median: base %d, work %d, ratio %.4f" % (key, b, w, w / b))
        return 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
