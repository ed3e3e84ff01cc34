#!/usr/bin/env python3
"""Builds Varnock for each shipped target, proves every build with its bench, and either
collects the artifacts in a release directory or runs the protocol suite against them.

  release.py [--targets a,b] [--dist DIR --version V] [--protocol]

Targets (the compiler and the emulator come from the environment, defaults in brackets):
  linux-x86-64      CXX [g++], run natively
  linux-x86-64-v3   the same for x86-64-v3 processors, sliders indexed with PEXT
  windows-x86-64    WIN_CXX [x86_64-w64-mingw32-g++-posix], run under WIN_RUNNER [wine]
  linux-aarch64     ARM_CXX [aarch64-linux-gnu-g++], run under ARM_RUNNER [qemu-aarch64]
Each is the release build, statically linked, with the profile of a training run under its
runner (a build that ends up without a profile fails here), in build/dist-<target>.

Every artifact's bench must search the node count of tests/bench.txt: the same tree on
every machine. With --dist the artifacts are copied to DIR/varnock-<V>-<target>[.exe] with
a SHA-256 list DIR/SHA256SUMS. With --protocol the protocol tests run against each
artifact under its runner (VARNOCK_BIN, VARNOCK_RUNNER): the files that WIN_TESTS or
ARM_TESTS name (comma-separated patterns such as "test_uci.py,test_t*.py"; all by default).
"""
import fnmatch
import argparse
import hashlib
import os
import re
import shlex
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "uci"))
from driver import allowed_cpus  # noqa: E402

JOBS = os.environ.get("JOBS") or str(len(allowed_cpus()))
DEFAULT_TARGETS = ["linux-x86-64", "windows-x86-64", "linux-aarch64"]


def targets():
    env = os.environ.get
    return {
        "linux-x86-64": dict(cxx=env("CXX", "g++"), runner="", suffix="", make=["STATIC=1"]),
        "linux-x86-64-v3": dict(cxx=env("CXX", "g++"), runner="", suffix="",
                                make=["STATIC=1", "MARCH=x86-64-v3", "PEXT=1"]),
        "windows-x86-64": dict(cxx=env("WIN_CXX", "x86_64-w64-mingw32-g++-posix"),
                               runner=env("WIN_RUNNER", "wine"), suffix=".exe", make=[],
                               tests=env("WIN_TESTS") or "test_*.py"),
        "linux-aarch64": dict(cxx=env("ARM_CXX", "aarch64-linux-gnu-g++"),
                              runner=env("ARM_RUNNER", "qemu-aarch64"), suffix="",
                              make=["STATIC=1"], tests=env("ARM_TESTS") or "test_*.py"),
    }


def pinned_bench():
    with open(os.path.join(ROOT, "tests", "bench.txt")) as f:
        lines = [l.strip() for l in f if l.strip() and not l.startswith("#")]
    return int(lines[1])


def emulator_env():
    # Wine's own diagnostics would mix with the engine's standard error.
    return dict(os.environ, WINEDEBUG=os.environ.get("WINEDEBUG", "-all"))


def build(name, t):
    out = os.path.join("build", "dist-" + name)
    cmd = ["make", "-s", "-j" + JOBS, "BUILD=release", "OPT=pgo", "CXX=" + t["cxx"],
           "RUNNER=" + t["runner"], "OUT=" + out, "EXE=", "engine"] + t["make"]
    print("== %s: %s" % (name, " ".join(shlex.quote(c) for c in cmd)), flush=True)
    t0 = time.time()
    r = subprocess.run(cmd, cwd=ROOT, stderr=subprocess.PIPE, text=True, env=emulator_env())
    sys.stderr.write(r.stderr)
    if r.returncode != 0:
        raise SystemExit("%s: the build failed" % name)
    if "without a profile" in r.stderr:
        raise SystemExit("%s: built without a profile (see %s/pgo/training.log)" % (name, out))
    binary = os.path.join(ROOT, out, "varnock" + t["suffix"])
    print("   built in %.0f s: %s, %d bytes" % (time.time() - t0, binary, os.path.getsize(binary)),
          flush=True)
    return binary


def bench(name, t, binary):
    cmd = shlex.split(t["runner"]) + [binary, "bench"]
    t0 = time.time()
    r = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True, env=emulator_env(), timeout=1800)
    wall = time.time() - t0
    m = re.search(r"^Nodes searched\s*:\s*(\d+)", r.stderr, re.M)
    nodes = int(m.group(1)) if m else None
    ms = re.search(r"^Total time \(ms\)\s*:\s*(\d+)", r.stderr, re.M)
    print("   bench%s: %s nodes in %s ms (%.1f s with start-up), exit status %d"
          % (" under " + t["runner"] if t["runner"] else "", nodes,
             ms.group(1) if ms else "?", wall, r.returncode), flush=True)
    if r.returncode != 0 or nodes != pinned_bench():
        print("   FAILED %s: bench gave %s nodes, exit status %d; expected %d"
              % (name, nodes, r.returncode, pinned_bench()), flush=True)
        return False
    return True


def protocol(name, t, binary):
    env = dict(emulator_env(), VARNOCK_BIN=binary, VARNOCK_RUNNER=t["runner"],
               VARNOCK_FLAVOUR="release")
    here = os.path.join(ROOT, "tests", "uci")
    files = sorted(f for f in os.listdir(here) if f.startswith("test_") and f.endswith(".py"))
    patterns = [p.strip() for p in t.get("tests", "test_*.py").split(",") if p.strip()]
    chosen = [f[:-3] for f in files if any(fnmatch.fnmatch(f, p) for p in patterns)]
    if not chosen:
        raise SystemExit("%s: no protocol test file matches %s" % (name, patterns))
    print("   protocol tests under %s: %s" % (t["runner"] or "no runner", " ".join(chosen)),
          flush=True)
    t0 = time.time()
    r = subprocess.run([sys.executable, "-m", "unittest"] + chosen, cwd=here, env=env,
                       stderr=subprocess.PIPE, text=True)
    tail = r.stderr.strip().splitlines()[-3:]
    fails = [l for l in r.stderr.splitlines() if l.startswith(("FAIL:", "ERROR:"))]
    print("   %s in %.0f s" % (" / ".join(l for l in tail if l.strip("-")), time.time() - t0),
          flush=True)
    m = re.search(r"^Ran (\d+) tests?", r.stderr, re.M)
    total = int(m.group(1)) if m else 0
    bad = sum(int(v) for k, v in re.findall(r"(failures|errors)=(\d+)", r.stderr))
    if r.returncode != 0:
        sys.stderr.write(r.stderr)
        print("   FAILED %s: protocol tests: %s" % (name, "; ".join(fails) or
                                                    "exit status %d" % r.returncode), flush=True)
        bad = max(bad, 1)
    return total - min(bad, total), bad


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--targets", default=",".join(DEFAULT_TARGETS))
    ap.add_argument("--dist")
    ap.add_argument("--version", default="local")
    ap.add_argument("--protocol", action="store_true",
                    help="run the protocol tests against each artifact")
    a = ap.parse_args()
    table = targets()
    names = [n for n in a.targets.split(",") if n]
    for n in names:
        if n not in table:
            raise SystemExit("unknown target %s (known: %s)" % (n, ", ".join(table)))
    if a.dist:
        dist = os.path.join(ROOT, a.dist)
        shutil.rmtree(dist, ignore_errors=True)
        os.makedirs(dist)
    sums = []
    # Every target is tried even when one fails, and the run ends with the count of checks
    # (each bench, each protocol test) that passed and failed, as make test does.
    passed = failed = 0
    for n in names:
        t = table[n]
        binary = build(n, t)
        good = bench(n, t, binary)
        passed += good
        failed += not good
        if a.protocol:
            ok, bad = protocol(n, t, binary)
            passed += ok
            failed += bad
            good = good and not bad
        # A target that failed a check is not released.
        if a.dist and good:
            artifact = "varnock-%s-%s%s" % (a.version, n, t["suffix"])
            shutil.copyfile(binary, os.path.join(dist, artifact))
            os.chmod(os.path.join(dist, artifact), 0o755)
            with open(binary, "rb") as f:
                sums.append("%s  %s\n" % (hashlib.sha256(f.read()).hexdigest(), artifact))
    if a.dist:
        with open(os.path.join(dist, "SHA256SUMS"), "w") as f:
            f.writelines(sums)
        print("== %s:\n%s" % (a.dist, "".join("   " + s for s in sums)), end="", flush=True)
    print("%d passed, %d failed" % (passed, failed), flush=True)
    if failed:
        raise SystemExit(1)


if __name__ == "__main__":
    main()
