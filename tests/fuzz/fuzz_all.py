#!/usr/bin/env python3
"""Every fuzz target at once on the processors given, then a summary table per target.

Run by `make fuzz-all` after the targets are built. Each target gets a share of the
processors (more for the slow command-loop and play targets); each share runs that many
libFuzzer processes on the target's corpus (build/fuzz/corpus/<target>, seeded from
tests/fuzz/corpus/<target>), each logging to build/fuzz/logs/<target>/fuzz-<n>.log. A
process that stops on a finding is started again for the rest of the time, so one fault
does not idle a processor for the rest of the run. Findings (crash-, timeout-, oom-, leak-
files) land in build/fuzz/artifacts/<target>/.

Coverage at the start and the end is measured by replaying the whole corpus once before
and once after the run (the union of what every process found); coverage over time comes
from the processes' logs, sampled every minute, and says whether the target levelled off.
The table also goes to build/fuzz/logs/summary.txt, the samples to coverage.tsv.
"""
import argparse
import os
import re
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "build", "fuzz")
TARGETS = ["fen", "move", "uci", "book"]
# Relative shares of the processors: the slow targets get more.
WEIGHTS = {"fen": 3, "move": 4, "uci": 6, "book": 2}
FINDING = re.compile(r"^(crash|timeout|oom|leak)-")
COV = re.compile(r"^#(\d+)\s+(INITED|NEW|REDUCE|pulse|DONE|RELOAD)\s+cov: (\d+) ft: (\d+)")


def shares(cpus, targets):
    """Processes per target: proportional to the weights, at least one each."""
    total = sum(WEIGHTS[t] for t in targets)
    n = {t: max(1, WEIGHTS[t] * cpus // total) for t in targets}
    # Hand out what rounding left over, heaviest first; take back from the same if over.
    order = sorted(targets, key=lambda t: -WEIGHTS[t])
    i = 0
    while sum(n.values()) < cpus:
        n[order[i % len(order)]] += 1
        i += 1
    while sum(n.values()) > cpus and any(v > 1 for v in n.values()):
        t = max(order, key=lambda t: n[t])
        n[t] -= 1
    return n


def binary(t):
    return os.path.join(OUT, "fuzz_" + t)


def corpus_dirs(t):
    return [os.path.join(OUT, "corpus", t), os.path.join(ROOT, "tests", "fuzz", "corpus", t)]


def replay_coverage(t, nice):
    """(cov, ft) of the target's whole corpus, replayed once."""
    cmd = ["nice", "-n", str(nice), binary(t), "-runs=0", "-rss_limit_mb=4096",
           "-artifact_prefix=" + os.path.join(OUT, "artifacts", t) + "/"] + corpus_dirs(t)
    r = subprocess.run(cmd, cwd=ROOT, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       text=True, errors="replace")
    cov = ft = None
    for line in r.stderr.splitlines():
        m = COV.match(line)
        if m and m.group(2) in ("INITED", "DONE"):
            cov, ft = int(m.group(3)), int(m.group(4))
    return cov, ft


def findings(t):
    d = os.path.join(OUT, "artifacts", t)
    return set(f for f in os.listdir(d) if FINDING.match(f)) if os.path.isdir(d) else set()


class Worker:
    def __init__(self, target, index, args):
        self.target, self.index, self.args = target, index, args
        self.proc = None
        self.runs = []          # log files, one per start
        self.done_units = 0     # executions of the processes that have ended

    def start(self, seconds):
        logdir = os.path.join(OUT, "logs", self.target)
        name = "fuzz-%d.log" % self.index if not self.runs else \
            "fuzz-%d.%d.log" % (self.index, len(self.runs))
        log = os.path.join(logdir, name)
        self.runs.append(log)
        cmd = ["nice", "-n", str(self.args.nice), binary(self.target),
               "-max_total_time=%d" % max(1, int(seconds)), "-timeout=%d" % self.args.timeout,
               "-rss_limit_mb=4096", "-print_final_stats=1",
               "-max_len=%d" % self.args.max_len.get(self.target, 4096),
               "-artifact_prefix=" + os.path.join(OUT, "artifacts", self.target) + "/"]
        d = os.path.join(ROOT, "tests", "fuzz", self.target + ".dict")
        if os.path.exists(d):
            cmd.append("-dict=" + d)
        cmd += corpus_dirs(self.target)
        self.logfile = open(log, "w")
        self.proc = subprocess.Popen(cmd, cwd=logdir, stdout=self.logfile,
                                     stderr=subprocess.STDOUT)

    def poll(self):
        if self.proc and self.proc.poll() is not None:
            self.logfile.close()
            self.done_units += units_of(self.runs[-1])
            self.proc = None
            return True
        return False


def units_of(log):
    """Executions a process made: its final statistics, or its last progress line."""
    units = 0
    try:
        with open(log, errors="replace") as f:
            for line in f:
                if line.startswith("stat::number_of_executed_units:"):
                    return int(line.split()[1])
                m = re.match(r"^#(\d+)\s", line)
                if m:
                    units = int(m.group(1))
    except OSError:
        pass
    return units


def max_cov_in_logs(logs):
    best = 0
    for log in logs:
        try:
            with open(log, errors="replace") as f:
                for line in f:
                    m = COV.match(line)
                    if m:
                        best = max(best, int(m.group(3)))
        except OSError:
            pass
    return best


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--seconds", type=int, default=60)
    p.add_argument("--cpus", type=int, default=os.cpu_count() or 2)
    p.add_argument("--nice", type=int, default=19)
    p.add_argument("--timeout", type=int, default=10)
    p.add_argument("--targets", default=",".join(TARGETS))
    p.add_argument("--max-len", action="append", default=[],
                   help="target=bytes, the largest input of a target")
    args = p.parse_args()
    args.max_len = {k: int(v) for k, v in (x.split("=") for x in args.max_len)}
    targets = [t for t in args.targets.split(",") if t]
    for t in targets:
        if not os.path.exists(binary(t)):
            sys.exit("no %s: build the targets first (make fuzz-build)" % binary(t))
        for d in [os.path.join(OUT, "corpus", t), os.path.join(OUT, "artifacts", t),
                  os.path.join(OUT, "logs", t)]:
            os.makedirs(d, exist_ok=True)
        for f in os.listdir(os.path.join(OUT, "logs", t)):
            if f.startswith("fuzz-") and f.endswith(".log"):
                os.unlink(os.path.join(OUT, "logs", t, f))

    n = shares(args.cpus, targets)
    print("fuzz-all: %d s on %d processors: %s" % (
        args.seconds, args.cpus, ", ".join("%s x%d" % (t, n[t]) for t in targets)), flush=True)

    before = {t: findings(t) for t in targets}
    start_cov = {t: replay_coverage(t, args.nice) for t in targets}
    for t in targets:
        print("  %s: corpus replayed, cov %s ft %s" % (t, *start_cov[t]), flush=True)

    workers = {t: [Worker(t, i, args) for i in range(n[t])] for t in targets}
    t0 = time.time()
    end = t0 + args.seconds
    for t in targets:
        for w in workers[t]:
            w.start(args.seconds)

    samples = []  # (minute, {target: cov})
    restarts = {t: 0 for t in targets}
    next_sample = t0 + 60
    try:
        while True:
            now = time.time()
            running = False
            for t in targets:
                for w in workers[t]:
                    if w.poll() and end - time.time() > 5:
                        restarts[t] += 1
                        w.start(end - time.time())
                    running |= w.proc is not None
            if now >= next_sample:
                logs = {t: [l for w in workers[t] for l in w.runs] for t in targets}
                samples.append((int((now - t0) / 60), {t: max_cov_in_logs(logs[t]) for t in targets}))
                next_sample += 60
            if not running:
                break
            time.sleep(1)
    except KeyboardInterrupt:
        for t in targets:
            for w in workers[t]:
                if w.proc:
                    w.proc.terminate()
        for t in targets:
            for w in workers[t]:
                if w.proc:
                    w.proc.wait()
                    w.poll()
    elapsed = time.time() - t0
    # With fewer processors than processes (every target runs at least one), each process
    # had only its share of a processor: the rates per core count that share.
    core_share = min(1.0, args.cpus / sum(n.values()))

    end_cov = {t: replay_coverage(t, args.nice) for t in targets}
    rows = []
    for t in targets:
        units = sum(w.done_units for w in workers[t])
        new = sorted(findings(t) - before[t])
        series = [s[1][t] for s in samples]
        # Levelled off: nothing new in the last quarter of the run (at least ten minutes).
        last_gain = 0
        for i in range(1, len(series)):
            if series[i] > series[i - 1]:
                last_gain = samples[i][0]
        quiet = (elapsed / 60) - last_gain
        level = "yes" if series and quiet >= max(10, elapsed / 60 / 4) else \
            ("no (last gain at minute %d)" % last_gain if series else "-")
        rows.append((t, n[t], units, units / max(1e-9, elapsed * n[t] * core_share),
                     start_cov[t], end_cov[t],
                     level, new, restarts[t]))

    lines = ["", "fuzz-all summary: %.0f s wall, %d processes on %d processors, "
             "%.2f core-hours" % (elapsed, sum(n.values()), args.cpus,
                                  elapsed * sum(n.values()) * core_share / 3600),
        "%-6s %5s %14s %12s %18s %18s %-26s %s" % (
            "target", "procs", "executions", "inputs/s/core", "cov (ft) start", "cov (ft) end",
            "levelled off", "findings")]
    for t, procs, units, rate, sc, ec, level, new, _ in rows:
        lines.append("%-6s %5d %14d %12.1f %18s %18s %-26s %d" % (
            t, procs, units, rate, "%s (%s)" % sc, "%s (%s)" % ec, level, len(new)))
    for t, _, _, _, _, _, _, new, _ in rows:
        for f in new:
            lines.append("  finding: " + os.path.relpath(os.path.join(OUT, "artifacts", t, f), ROOT))
    if samples:
        lines.append("coverage by minute (max over the processes' logs): see coverage.tsv")
    text = "\n".join(lines)
    print(text, flush=True)
    with open(os.path.join(OUT, "logs", "summary.txt"), "w") as f:
        f.write(text.lstrip() + "\n")
    with open(os.path.join(OUT, "logs", "coverage.tsv"), "w") as f:
        f.write("minute\t" + "\t".join(targets) + "\n")
        for minute, cov in samples:
            f.write("%d\t%s\n" % (minute, "\t".join(str(cov[t]) for t in targets)))
    return 1 if any(r[7] for r in rows) else 0


if __name__ == "__main__":
    sys.exit(main())
