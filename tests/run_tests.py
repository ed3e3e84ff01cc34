#!/usr/bin/env python3
"""Builds the engine and runs every test suite; the last line is "N passed, M failed".

Suites: the GoogleTest unit tests and the protocol tests (tests/uci, which drive the
binary over pipes as a GUI does), on the release build and then on the sanitizer build.
TEST_SANITIZERS=0 skips the sanitizer pass, TEST_SLOW=1 adds the long checks.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "uci"))
from driver import allowed_cpus  # noqa: E402

# The CPUs this process may use (a taskset or container limit), not all the machine has.
JOBS = os.environ.get("JOBS") or str(len(allowed_cpus()))

passed = 0
failed = 0
failures = []


def build(flavour):
    r = subprocess.run(["make", "-s", "-j" + JOBS, "BUILD=" + flavour, "engine", "unit"], cwd=ROOT)
    return r.returncode == 0


def run_unit(flavour, extra_env):
    global passed, failed
    binary = os.path.join(ROOT, "build", flavour, "unit_tests")
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as f:
        report = f.name
    env = dict(os.environ, **extra_env)
    r = subprocess.run([binary, "--gtest_output=json:" + report], cwd=ROOT, env=env)
    try:
        with open(report) as f:
            data = json.load(f)
        total = data.get("tests", 0)
        bad = data.get("failures", 0) + data.get("errors", 0)
        for suite in data.get("testsuites", []):
            for t in suite.get("testsuite", []):
                if t.get("failures"):
                    failures.append("%s [%s] %s.%s" % ("unit", flavour, suite["name"], t["name"]))
    except (OSError, ValueError):
        total, bad = 1, 1
    finally:
        if os.path.exists(report):
            os.unlink(report)
    if r.returncode != 0 and bad == 0:
        # A crash or sanitizer abort after the report was written still fails the suite.
        bad = 1
        failures.append("unit [%s]: exit status %d" % (flavour, r.returncode))
    passed += total - min(bad, total)
    failed += bad


def run_uci(flavour, extra_env):
    global passed, failed
    env = dict(os.environ, VARNOCK_BIN=os.path.join(ROOT, "build", flavour, "varnock"),
               VARNOCK_FLAVOUR=flavour, **extra_env)
    r = subprocess.run([sys.executable, "-m", "unittest", "discover", "-s", "tests/uci",
                        "-t", "tests/uci", "-p", "test_*.py"],
                       cwd=ROOT, env=env, stderr=subprocess.PIPE, text=True)
    sys.stderr.write(r.stderr)
    m = re.search(r"^Ran (\d+) tests?", r.stderr, re.M)
    total = int(m.group(1)) if m else 0
    bad = 0
    m = re.search(r"^FAILED \((.*)\)", r.stderr, re.M)
    if m:
        for part in m.group(1).split(","):
            k, _, v = part.strip().partition("=")
            if k in ("failures", "errors"):
                bad += int(v)
    for line in r.stderr.splitlines():
        if line.startswith(("FAIL:", "ERROR:")):
            failures.append("uci [%s] %s" % (flavour, line))
    if r.returncode != 0 and bad == 0:
        bad = 1
        failures.append("uci [%s]: exit status %d" % (flavour, r.returncode))
    passed += total - min(bad, total)
    failed += bad


def main():
    global failed
    flavours = [("release", {})]
    if os.environ.get("TEST_SANITIZERS", "1") != "0":
        flavours.append(("asan", {"TEST_LIGHT": "1",
                                  "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=1",
                                  "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1"}))
    for flavour, env in flavours:
        print("== building %s" % flavour, flush=True)
        if not build(flavour):
            failed += 1
            failures.append("build [%s]" % flavour)
            continue
        print("== unit tests (%s)" % flavour, flush=True)
        run_unit(flavour, env)
        print("== protocol tests (%s)" % flavour, flush=True)
        run_uci(flavour, env)
    if failures:
        print("Failures:")
        for f in failures:
            print("  " + f)
    print("%d passed, %d failed" % (passed, failed), flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
