#!/usr/bin/env python3
"""The WebAssembly engine as a console engine under Node: bench and the protocol suite.

  run_node.py [--builds threads,single] [--tests PATTERNS]

For each build of build/wasm (threads: varnock.js, single: varnock-single.js) bench must
search the node count of tests/bench.txt, then the protocol tests (tests/uci, and the
WebAssembly ones of tests/web) run against `node <script>` through VARNOCK_RUNNER and
VARNOCK_BIN, as the cross tests run theirs under an emulator. PATTERNS (comma-separated,
e.g. "test_uci.py,test_time.py") picks the files of tests/uci; tests/web's always run.
Skipped tests are listed with their reasons. The last line is "N passed, M failed".
"""
import argparse
import fnmatch
import os
import re
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
UCI = os.path.join(ROOT, "tests", "uci")
WEB = os.path.join(ROOT, "tests", "web")
NODE = os.environ.get("NODE", "node")
SCRIPTS = {"threads": "varnock.js", "single": "varnock-single.js"}

sys.path.insert(0, os.path.join(ROOT, "tools"))
from release import pinned_bench  # noqa: E402


def bench(name, script):
    t0 = time.time()
    r = subprocess.run([NODE, script, "bench"], stdin=subprocess.DEVNULL,
                       capture_output=True, text=True, timeout=900)
    m = re.search(r"^Nodes searched\s*:\s*(\d+)", r.stderr, re.M)
    nps = re.search(r"^Nodes/second\s*:\s*(\d+)", r.stderr, re.M)
    nodes = int(m.group(1)) if m else None
    print("   bench (%s): %s nodes, %s nodes/s, %.1f s, exit status %d"
          % (name, nodes, nps.group(1) if nps else "?", time.time() - t0, r.returncode),
          flush=True)
    ok = r.returncode == 0 and nodes == pinned_bench()
    if not ok:
        print("   FAILED bench (%s): expected %d nodes" % (name, pinned_bench()), flush=True)
    return ok


def unittest_run(name, directory, modules, env):
    """Runs the modules in directory; returns (passed, failed) and lists skips and faults."""
    if not modules:
        return 0, 0
    t0 = time.time()
    r = subprocess.run([sys.executable, "-m", "unittest", "-v"] + modules, cwd=directory,
                       env=env, stderr=subprocess.PIPE, text=True)
    out = r.stderr
    m = re.search(r"^Ran (\d+) tests?", out, re.M)
    total = int(m.group(1)) if m else 0
    bad = sum(int(v) for v in re.findall(r"(?:failures|errors)=(\d+)", out))
    skips = re.findall(r"^(\S+) \((\S+)\).*\.\.\. skipped '(.*)'$", out, re.M)
    print("   %s: %d tests in %.0f s, %d skipped" % (name, total, time.time() - t0, len(skips)),
          flush=True)
    for test, where, reason in skips:
        print("     skipped %s.%s: %s" % (where.rsplit(".", 1)[0], test, reason), flush=True)
    if r.returncode != 0:
        bad = max(bad, 1)
        faults = [l for l in out.splitlines() if l.startswith(("FAIL:", "ERROR:"))]
        sys.stderr.write(out[out.find("=" * 70):] if "=" * 70 in out else out)
        print("   FAILED %s: %s" % (name, "; ".join(faults) or "exit status %d" % r.returncode),
              flush=True)
    return total - min(bad, total), bad


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--builds", default="threads,single")
    ap.add_argument("--tests", default="test_*.py")
    a = ap.parse_args()
    patterns = [p.strip() for p in a.tests.split(",") if p.strip()]
    files = sorted(f for f in os.listdir(UCI) if f.startswith("test_") and f.endswith(".py"))
    chosen = [f[:-3] for f in files if any(fnmatch.fnmatch(f, p) for p in patterns)]
    if not chosen:
        raise SystemExit("no protocol test file matches %s" % patterns)
    web = sorted(f[:-3] for f in os.listdir(WEB) if f.startswith("test_") and f.endswith(".py"))
    passed = failed = 0
    for name in [b for b in a.builds.split(",") if b]:
        script = os.path.join(ROOT, "build", "wasm", SCRIPTS[name])
        print("== %s build: %s" % (name, script), flush=True)
        good = bench(name, script)
        passed += good
        failed += not good
        env = dict(os.environ, VARNOCK_RUNNER=NODE, VARNOCK_BIN=script,
                   VARNOCK_FLAVOUR="release", VARNOCK_WASM_BUILD=name,
                   VARNOCK_THREADLESS="1" if name == "single" else "0")
        for label, directory, modules in (("protocol tests", UCI, chosen),
                                          ("WebAssembly tests", WEB, web)):
            ok, bad = unittest_run("%s (%s)" % (label, name), directory, modules, env)
            passed += ok
            failed += bad
    print("%d passed, %d failed" % (passed, failed), flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
