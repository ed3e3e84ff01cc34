"""The engine as a distributed testing client sees it: built with `make -j EXE=<path>
[CXX=<compiler>]`, started as `<binary> bench` several times at once, with the node count
and the speed read back from its output by the client's own fixed rules, and the count
compared with the `Bench:` signature (tests/bench.txt); and the configuration file an
instance owner copies (tools/openbench/varnock.json).

The build tests run on the release build only: they run make themselves."""
import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from driver import ROOT, RUNNER, Engine

FLAVOUR = os.environ.get("VARNOCK_FLAVOUR", "release")
JOBS = os.environ.get("JOBS") or str(os.cpu_count() or 2)
# The client gives a bench run this long before it gives up on the engine.
CLIENT_LIMIT = 60

SPEED = re.compile(r"(\d+\s+nps)|(nps\s+\d+)|(nodes second\s+\d+)", re.I)
NODES = re.compile(r"(\d+\s+nodes)|(nodes\s+\d+)|(nodes searched\s+\d+)", re.I)
# Opening books that a stock instance has; a book the instance lacks makes it refuse the test.
STOCK_BOOKS = {"UHO_4060_v2.epd", "UHO_Lichess_4852_v1.epd"}


def client_parse(output):
    """(nodes, speed) as the client reads them from a bench run's output: every character
    other than a letter, a digit or a space becomes a space, the lines are scanned from the
    last one upwards, and the first line matching each pattern gives its number (None when
    no line matches)."""
    nodes = speed = None
    for line in reversed(output.splitlines()):
        line = re.sub(r"[^a-zA-Z0-9 ]", " ", line)
        if speed is None:
            m = SPEED.search(line)
            if m:
                speed = int(re.search(r"\d+", m.group(0)).group(0))
        if nodes is None:
            m = NODES.search(line)
            if m:
                nodes = int(re.search(r"\d+", m.group(0)).group(0))
    return nodes, speed


def pinned_bench():
    with open(os.path.join(ROOT, "tests", "bench.txt")) as f:
        lines = [l.strip() for l in f if l.strip() and not l.startswith("#")]
    return int(lines[1])


def read(path):
    with open(path) as f:
        return f.read()


def make(tree, *args):
    r = subprocess.run(["make", "-s", "-j" + JOBS] + list(args), cwd=tree,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if r.returncode != 0:
        raise AssertionError("make %s failed in %s:\n%s" % (" ".join(args), tree, r.stdout[-3000:]))
    return r.stdout


def client_benches(binary, copies, cwd):
    """Runs `binary bench` `copies` times at once, standard input inherited and standard
    error into the same pipe as standard output; returns (output, exit status, seconds) of
    each."""
    start = time.time()
    procs = [subprocess.Popen([binary, "bench"], cwd=cwd, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT) for _ in range(copies)]
    results = []
    for p in procs:
        try:
            out, _ = p.communicate(timeout=4 * CLIENT_LIMIT)
        except subprocess.TimeoutExpired:
            for q in procs:
                q.kill()
            raise AssertionError("bench did not end within %d s" % (4 * CLIENT_LIMIT))
        results.append((out.decode("utf-8", "replace"), p.returncode, time.time() - start))
    return results


@unittest.skipUnless(FLAVOUR == "release", "builds and times the release engine only")
@unittest.skipIf(RUNNER, "builds and runs this machine's engine from the tree, not the binary "
                 "under the emulator")
class ClientBuildAndBench(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="varnock-client-")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def check_benches(self, binary, copies):
        expected = pinned_bench()
        for out, status, seconds in client_benches(binary, copies, self.tmp):
            self.assertEqual(status, 0, out[-500:])
            nodes, speed = client_parse(out)
            self.assertEqual(nodes, expected, "client reads a node count of %s, Bench: is %d; "
                             "output ends %r" % (nodes, expected, out[-300:]))
            self.assertIsNotNone(speed, out[-300:])
            self.assertGreater(speed, 0)
            self.assertLess(seconds, CLIENT_LIMIT)

    def test_exe_paths_get_the_release_binary_and_its_bench_reads_as_pinned(self):
        # The same tree and compiler as the release build: the binary at EXE is that build
        # (with its profile), whether the path is absolute or relative to the makefile's
        # directory.
        release = os.path.join(ROOT, "build", "release", "varnock")
        absolute = os.path.join(self.tmp, "abs", "varnock-dev")
        relative = os.path.relpath(os.path.join(self.tmp, "rel", "varnock-dev"), ROOT)
        for exe in (absolute, relative):
            make(ROOT, "EXE=" + exe)
            path = os.path.join(ROOT, exe)
            self.assertTrue(os.access(path, os.X_OK), exe)
            with open(path, "rb") as a, open(release, "rb") as b:
                self.assertTrue(a.read() == b.read(), "%s differs from the release build" % exe)
        self.assertIn("-fprofile-use", read(os.path.join(ROOT, "build", "release", "pgo", "use-flags")))
        # Several copies at once, as on a client machine; at least three even on two cores.
        self.check_benches(absolute, max(3, min(8, os.cpu_count() or 1)))

    @unittest.skipIf(shutil.which("clang++") is None, "clang++ is not installed")
    def test_clang_build_of_a_fresh_tree_reads_the_same_bench_with_and_without_profile(self):
        # A tree without build products, as a client clones it, built with the other compiler.
        tree = os.path.join(self.tmp, "tree")
        shutil.copytree(ROOT, tree, symlinks=True, ignore=shutil.ignore_patterns(
            "build", ".git", "__pycache__", "varnock", "*.log"))
        out = os.path.join(tree, "build", "release")
        exe = os.path.join(self.tmp, "out", "varnock-dev")
        make(tree, "EXE=" + exe, "CXX=clang++")
        with open(os.path.join(out, "flags.txt")) as f:
            self.assertTrue(f.read().startswith("clang++ "))
        major = subprocess.run(["clang++", "-dumpversion"], stdout=subprocess.PIPE,
                               text=True).stdout.split(".")[0]
        if shutil.which("llvm-profdata-" + major) or shutil.which("llvm-profdata"):
            self.assertIn("-fprofile-use=", read(os.path.join(out, "pgo", "use-flags")))
        self.check_benches(exe, 1)

        # Without the profile tool the profile step fails and the build goes on without it.
        os.unlink(os.path.join(out, "pgo", "use-flags"))
        exe = os.path.join(self.tmp, "out", "varnock-noprofile")
        log = make(tree, "EXE=" + exe, "CXX=clang++", "LLVM_PROFDATA=/nonexistent/llvm-profdata")
        self.assertIn("the profile step failed", log)
        self.assertEqual(read(os.path.join(out, "pgo", "use-flags")).strip(), "")
        self.check_benches(exe, 1)


class ClientConfiguration(unittest.TestCase):
    def test_configuration_file_matches_the_build(self):
        # The file an instance owner copies as it stands: it must parse, and name the
        # Makefile's directory, the compilers the build supports and no required CPU flags.
        with open(os.path.join(ROOT, "tools", "openbench", "varnock.json")) as f:
            config = json.load(f)
        build = config["build"]
        self.assertTrue(os.path.isfile(os.path.join(ROOT, build["path"], "Makefile")))
        self.assertEqual(sorted(build["compilers"]), ["clang++", "g++"])
        self.assertEqual(build["cpuflags"], [])
        self.assertGreater(config["nps"], 0)
        presets = config["test_presets"]
        # The server refuses a test whose book it does not have, so the preset names one
        # that every stock instance ships.
        self.assertIn(presets["default"]["book_name"], STOCK_BOOKS)
        with Engine() as e:
            e.send("uci")
            listed = [l.split(" type ")[0][len("option name "):]
                      for l in e.read_until("uciok") if l.startswith("option name ")]
        # The client's worker splits an option string on whitespace and each piece at its
        # first "=": an option whose name or value has a space cannot be sent ("Clear
        # Hash=true" would arrive as an option "Clear" and a "Hash" of "true"). So every
        # piece of every option string, split that way, must be a listed option and a
        # value of its kind.
        for name, preset in presets.items():
            for key, text in preset.items():
                if not key.endswith("_options"):
                    continue
                pieces = [p.partition("=") for p in text.split()]
                for option, eq, value in pieces:
                    self.assertEqual(eq, "=", (name, key, text))
                    self.assertIn(option, listed, (name, key, text))
                    self.assertRegex(value, r"^(\d+|true|false)$", (name, key, text))
                if name != "default":
                    self.assertEqual([p[0] for p in pieces], ["Threads", "Hash"], name)
        self.assertEqual(presets["STC"]["both_options"], "Threads=1 Hash=8")

if __name__ == "__main__":
    unittest.main()
