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
runner, in build/dist-<target>. A build without its profile fails here: the profile itself
is looked for (the flags the objects were compiled with and the counts they read), and a
profile step that failed before is run again rather than taken as done.

Every artifact's bench must search the node count of tests/bench.txt: the same tree on
every machine. Then a search on four threads, where the split points, the late joins and
the join at exit run: "bench 16 4 12" must end normally, and so must a "go infinite" on four
threads that "stop" ends with a bestmove. With --dist the artifacts are copied to
DIR/varnock-<V>-<target>[.exe] with a SHA-256 list DIR/SHA256SUMS and the licence,
DIR/LICENSE, and the WebAssembly engine's npm package beside them (make wasm, its two
builds' bench under Node, npm pack: varnock-0.0.0-V.tgz, in SHA256SUMS too); V gets
"-dirty" when the tree has uncommitted changes. DIR is replaced only by
a complete set that passed every check: after any failure it is left as it was. With
--protocol the protocol tests run against each artifact under its runner (VARNOCK_BIN,
VARNOCK_RUNNER): the files that WIN_TESTS or ARM_TESTS name (comma-separated patterns such
as "test_uci.py,test_t*.py"; all by default).

Every target is tried, whatever failed before it, and the run ends with "N passed, M
failed": each build, bench, four-thread check and protocol test counts as one check.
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
from driver import Engine, EngineTimeout, allowed_cpus  # noqa: E402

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


class CheckFailed(Exception):
    pass


def profile_missing(out):
    """Why the objects in out were not compiled with a profile, or None when they were. The
    flags file is empty when the training failed; with flags, the counts must be there: a
    .gcda beside each object (gcc), or the merged profile the flags name (clang)."""
    try:
        with open(os.path.join(ROOT, out, "pgo", "use-flags")) as f:
            flags = f.read().split()
    except OSError:
        return "no profile flags in %s/pgo" % out
    if not any(f.startswith("-fprofile-use") for f in flags):
        return "the profile step failed (see %s/pgo/training.log)" % out
    for f in flags:
        if f.startswith("-fprofile-use="):
            path = f.split("=", 1)[1]
            if not os.path.isfile(path) or os.path.getsize(path) == 0:
                return "no profile data at %s" % path
            return None
    # Counts are written for every object of the training binary that has code, as its
    # instrumented object shows (it calls into gcov); a source that compiles to nothing
    # in this build has none.
    def instrumented(n):
        try:
            with open(os.path.join(ROOT, out, "pgo", "obj", n + ".o"), "rb") as f:
                return b"__gcov" in f.read()
        except OSError:
            return True
    sources = [n[:-4] for n in os.listdir(os.path.join(ROOT, "src")) if n.endswith(".cpp")]
    lacking = [n for n in sources if instrumented(n) and
               not os.path.isfile(os.path.join(ROOT, out, "obj", n + ".gcda"))]
    if lacking:
        return "no profile counts for %s" % ", ".join(sorted(lacking))
    return None


def build(name, t):
    out = os.path.join("build", "dist-" + name)
    # make takes an empty flags file, left by a training run that failed, as up to date: it
    # would not train again after the emulator is mended. Without it, it does.
    if profile_missing(out):
        try:
            os.remove(os.path.join(ROOT, out, "pgo", "use-flags"))
        except OSError:
            pass
    cmd = ["make", "-s", "-j" + JOBS, "BUILD=release", "OPT=pgo", "CXX=" + t["cxx"],
           "RUNNER=" + t["runner"], "OUT=" + out, "EXE=", "engine"] + t["make"]
    print("== %s: %s" % (name, " ".join(shlex.quote(c) for c in cmd)), flush=True)
    t0 = time.time()
    r = subprocess.run(cmd, cwd=ROOT, stderr=subprocess.PIPE, text=True, env=emulator_env())
    sys.stderr.write(r.stderr)
    if r.returncode != 0:
        raise CheckFailed("the build failed")
    missing = profile_missing(out)
    if missing:
        raise CheckFailed("built without a profile: " + missing)
    binary = os.path.join(ROOT, out, "varnock" + t["suffix"])
    print("   built in %.0f s: %s, %d bytes" % (time.time() - t0, binary, os.path.getsize(binary)),
          flush=True)
    return binary


def run_bench(t, binary, args):
    """Runs bench under the target's runner: (nodes or None, the time it printed, wall
    seconds, exit status)."""
    cmd = shlex.split(t["runner"]) + [binary, "bench"] + args
    t0 = time.time()
    r = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True, env=emulator_env(), timeout=1800)
    m = re.search(r"^Nodes searched\s*:\s*(\d+)", r.stderr, re.M)
    ms = re.search(r"^Total time \(ms\)\s*:\s*(\d+)", r.stderr, re.M)
    return (int(m.group(1)) if m else None, ms.group(1) if ms else "?", time.time() - t0,
            r.returncode)


def bench(name, t, binary):
    nodes, ms, wall, status = run_bench(t, binary, [])
    print("   bench%s: %s nodes in %s ms (%.1f s with start-up), exit status %d"
          % (" under " + t["runner"] if t["runner"] else "", nodes, ms, wall, status),
          flush=True)
    if status != 0 or nodes != pinned_bench():
        raise CheckFailed("bench gave %s nodes, exit status %d; expected %d"
                          % (nodes, status, pinned_bench()))


# The shipped files must also prove the parallel search, which a one-thread bench never
# enters: a four-thread bench (its node count depends on timing, so only a normal end and
# nodes are checked), then a four-thread "go infinite" ended by "stop", and quit.
THREADS = "4"


def threads_bench(name, t, binary):
    nodes, ms, wall, status = run_bench(t, binary, ["16", THREADS, "12"])
    print("   bench 16 %s 12: %s nodes in %s ms (%.1f s), exit status %d"
          % (THREADS, nodes, ms, wall, status), flush=True)
    if status != 0 or not nodes:
        raise CheckFailed("bench 16 %s 12 gave %s nodes, exit status %d"
                          % (THREADS, nodes, status))


def threads_infinite(name, t, binary):
    t0 = time.time()
    e = Engine(command=shlex.split(t["runner"]) + [binary])
    try:
        e.send("setoption name Threads value " + THREADS)
        e.sync(60)
        e.send("position startpos moves e2e4 e7e5")
        e.send("go infinite")
        e.read_until("info depth", 60)
        time.sleep(2)
        e.send("stop")
        lines = e.read_until("bestmove", 30)
        status = e.quit(60)
    except (EngineTimeout, OSError) as x:
        raise CheckFailed("go infinite on %s threads: %s" % (THREADS, x))
    finally:
        e.close()
    best = lines[-1].split()
    print("   go infinite on %s threads, stop after 2 s: %s, exit status %d (%.1f s)"
          % (THREADS, " ".join(best[:2]), status, time.time() - t0), flush=True)
    if len(best) < 2 or status != 0:
        raise CheckFailed("go infinite on %s threads: %r, exit status %d"
                          % (THREADS, lines[-1], status))


def protocol(name, t, binary):
    env = dict(emulator_env(), VARNOCK_BIN=binary, VARNOCK_RUNNER=t["runner"],
               VARNOCK_FLAVOUR="release")
    here = os.path.join(ROOT, "tests", "uci")
    files = sorted(f for f in os.listdir(here) if f.startswith("test_") and f.endswith(".py"))
    patterns = [p.strip() for p in t.get("tests", "test_*.py").split(",") if p.strip()]
    chosen = [f[:-3] for f in files if any(fnmatch.fnmatch(f, p) for p in patterns)]
    if not chosen:
        print("   FAILED %s: no protocol test file matches %s" % (name, patterns), flush=True)
        return 0, 1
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


def npm_package(version, staging):
    """The WebAssembly engine (make wasm) as the tarball of its npm package, in staging: each
    of its two builds must first search the pinned bench under Node. Its SHA-256 line."""
    print("== npm package: make wasm, npm pack", flush=True)
    if subprocess.run(["make", "-s", "-j" + JOBS, "wasm", "VERSION=" + version],
                      cwd=ROOT).returncode != 0:
        raise CheckFailed("make wasm failed")
    here = os.path.join(ROOT, "build", "wasm")
    for script in ("varnock.js", "varnock-single.js"):
        bench("wasm", dict(runner="node"), os.path.join(here, script))
    r = subprocess.run(["npm", "pack", "--pack-destination", staging], cwd=here,
                       stdout=subprocess.PIPE, text=True)
    if r.returncode != 0 or not r.stdout.strip():
        raise CheckFailed("npm pack failed")
    tarball = r.stdout.strip().splitlines()[-1]
    return sha256_line(os.path.join(staging, tarball), tarball)


def sha256_line(path, name):
    """The SHA256SUMS line of the file at path, under the name it is shipped as."""
    with open(path, "rb") as f:
        return "%s  %s\n" % (hashlib.sha256(f.read()).hexdigest(), name)


def tree_is_dirty():
    """Whether the tree has changes git has not committed (False where git cannot tell)."""
    try:
        r = subprocess.run(["git", "status", "--porcelain"], cwd=ROOT, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired):
        return False
    return r.returncode == 0 and r.stdout.strip() != ""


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
    # Engine() starts the runner with this process's environment.
    os.environ.update(emulator_env())
    version = a.version
    if tree_is_dirty() and not version.endswith("-dirty"):
        # Files named after a commit must not pass for that commit's build.
        version += "-dirty"
    if a.dist:
        # The new set is gathered beside dist/ and takes its place only when complete.
        dist = os.path.join(ROOT, a.dist)
        staging = os.path.join(ROOT, "build", "dist.partial")
        shutil.rmtree(staging, ignore_errors=True)
        os.makedirs(staging)
    sums = []
    passed = failed = 0
    for n in names:
        t = table[n]
        checks = [bench, threads_bench, threads_infinite]
        good = True
        try:
            binary = build(n, t)
            passed += 1
        except (CheckFailed, OSError, subprocess.SubprocessError) as x:
            print("   FAILED %s: %s" % (n, x), flush=True)
            failed += 1
            continue
        for check in checks:
            try:
                check(n, t, binary)
                passed += 1
            except (CheckFailed, OSError, subprocess.SubprocessError) as x:
                # A time-out (TimeoutExpired) is a failed check like any other.
                print("   FAILED %s: %s" % (n, x), flush=True)
                failed += 1
                good = False
        if a.protocol:
            try:
                ok, bad = protocol(n, t, binary)
            except (OSError, subprocess.SubprocessError) as x:
                print("   FAILED %s: protocol tests: %s" % (n, x), flush=True)
                ok, bad = 0, 1
            passed += ok
            failed += bad
            good = good and not bad
        if a.dist and good:
            artifact = "varnock-%s-%s%s" % (version, n, t["suffix"])
            shutil.copyfile(binary, os.path.join(staging, artifact))
            os.chmod(os.path.join(staging, artifact), 0o755)
            sums.append(sha256_line(binary, artifact))
    if a.dist:
        released = len(sums)
        try:
            sums.append(npm_package(version, staging))
            passed += 1
        except (CheckFailed, OSError, subprocess.SubprocessError) as x:
            print("   FAILED npm package: %s" % x, flush=True)
            failed += 1
        if failed == 0 and len(sums) == len(names) + 1:
            # The licence travels with the programs (GPL-3.0-or-later).
            shutil.copyfile(os.path.join(ROOT, "LICENSE"), os.path.join(staging, "LICENSE"))
            with open(os.path.join(staging, "SHA256SUMS"), "w") as f:
                f.writelines(sums)
            shutil.rmtree(dist, ignore_errors=True)
            shutil.move(staging, dist)
            print("== %s:\n%s" % (a.dist, "".join("   " + s for s in sums)), end="", flush=True)
        else:
            shutil.rmtree(staging, ignore_errors=True)
            print("== %s left as it was: %d of %d targets passed every check"
                  % (a.dist, released, len(names)), flush=True)
    print("%d passed, %d failed" % (passed, failed), flush=True)
    if failed:
        raise SystemExit(1)


if __name__ == "__main__":
    main()
