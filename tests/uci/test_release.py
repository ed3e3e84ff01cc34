"""tools/release.py's own bookkeeping, without building anything: the builds and checks are
stand-ins that pass or fail on request. Every target is tried whatever failed before it
(a failed build, a bench that timed out), the run ends with "N passed, M failed", dist/ is
replaced only by a complete, checked set (with LICENSE and SHA256SUMS) and is otherwise
left as it was, a tree with uncommitted changes names its files "-dirty", and the profile
check looks at the flags and counts a build left, not at its messages."""
import contextlib
import hashlib
import io
import os
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

from driver import ROOT, RUNNER

FLAVOUR = os.environ.get("VARNOCK_FLAVOUR", "release")
sys.path.insert(0, os.path.join(ROOT, "tools"))
import release  # noqa: E402

TARGETS = ["linux-x86-64", "windows-x86-64", "linux-aarch64"]


def write(path, data=b""):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


@unittest.skipIf(RUNNER or FLAVOUR != "release", "tests the release script, once, on the host")
class ReleaseRun(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="varnock-release-")
        self.root = self.tmp.name
        write(os.path.join(self.root, "LICENSE"), b"licence text\n")
        self.dist = os.path.join(self.root, "dist")
        write(os.path.join(self.dist, "varnock-old-linux-x86-64"), b"old")

    def tearDown(self):
        self.tmp.cleanup()

    def run_release(self, fail=None, dirty=False):
        """Runs main() over the three targets; fail maps a target to the step that fails
        there. Returns (exit status, output lines, the steps run as (target, step))."""
        fail = fail or {}
        steps = []

        def build(name, t):
            steps.append((name, "build"))
            if fail.get(name) == "build":
                raise release.CheckFailed("the build failed")
            binary = os.path.join(self.root, "build", name, "varnock" + t["suffix"])
            write(binary, name.encode())
            return binary

        def check(step):
            def run(name, t, binary):
                steps.append((name, step))
                if fail.get(name) == step:
                    if step == "bench":
                        raise subprocess.TimeoutExpired(["bench"], 1800)
                    raise release.CheckFailed(step + " failed")
            return run

        def npm_package(version, staging):
            steps.append(("wasm", "package"))
            if fail.get("wasm") == "package":
                raise release.CheckFailed("npm pack failed")
            name = "varnock-0.0.0-%s.tgz" % version
            write(os.path.join(staging, name), b"package")
            return "%s  %s\n" % (hashlib.sha256(b"package").hexdigest(), name)

        out = io.StringIO()
        argv = ["release.py", "--targets", ",".join(TARGETS), "--dist", self.dist,
                "--version", "v1"]
        with mock.patch.multiple(release, ROOT=self.root, build=build, bench=check("bench"),
                                 threads_bench=check("threads_bench"),
                                 threads_infinite=check("threads_infinite"),
                                 npm_package=npm_package,
                                 tree_is_dirty=lambda: dirty), \
                mock.patch.object(sys, "argv", argv), mock.patch.dict(os.environ), \
                contextlib.redirect_stdout(out):
            try:
                release.main()
                status = 0
            except SystemExit as e:
                status = e.code
        return status, out.getvalue().splitlines(), steps

    def test_every_target_is_tried_and_dist_is_left_after_a_failure(self):
        status, lines, steps = self.run_release(
            fail={"windows-x86-64": "build", "linux-aarch64": "bench"})
        self.assertEqual(status, 1)
        self.assertEqual(lines[-1], "8 passed, 2 failed", lines)
        # The package is no target: one of the three passed, whatever the package did.
        self.assertTrue(lines[-2].endswith("left as it was: 1 of 3 targets passed every check"),
                        lines)
        self.assertEqual([s for s in steps if s[0] == "windows-x86-64"],
                         [("windows-x86-64", "build")])
        # After the time-out the other checks of that target still run.
        self.assertEqual([s for s in steps if s[0] == "linux-aarch64"],
                         [("linux-aarch64", step) for step in
                          ("build", "bench", "threads_bench", "threads_infinite")])
        self.assertEqual(os.listdir(self.dist), ["varnock-old-linux-x86-64"])
        self.assertFalse(os.path.exists(os.path.join(self.root, "build", "dist.partial")))
        # A package that fails keeps a set of good programs out as well.
        status, lines, _ = self.run_release(fail={"wasm": "package"})
        self.assertEqual((status, lines[-1]), (1, "12 passed, 1 failed"))
        self.assertEqual(os.listdir(self.dist), ["varnock-old-linux-x86-64"])

    def test_a_complete_set_replaces_dist(self):
        for dirty, version in ((False, "v1"), (True, "v1-dirty")):
            with self.subTest(dirty=dirty):
                status, lines, _ = self.run_release(dirty=dirty)
                self.assertEqual(status, 0)
                self.assertEqual(lines[-1], "13 passed, 0 failed", lines)
                files = ["varnock-%s-%s%s" % (version, n, ".exe" if "windows" in n else "")
                         for n in TARGETS]
                package = "varnock-0.0.0-%s.tgz" % version
                self.assertEqual(sorted(os.listdir(self.dist)),
                                 sorted(files + [package, "LICENSE", "SHA256SUMS"]))
                with open(os.path.join(self.dist, "SHA256SUMS")) as f:
                    sums = f.read().splitlines()
                self.assertEqual(sums, ["%s  %s" % (hashlib.sha256(n.encode()).hexdigest(), f)
                                        for n, f in zip(TARGETS, files)]
                                 + ["%s  %s" % (hashlib.sha256(b"package").hexdigest(), package)])


@unittest.skipIf(RUNNER or FLAVOUR != "release", "tests the release script, once, on the host")
class ProfileCheck(unittest.TestCase):
    def test_the_flags_and_the_counts_are_looked_for(self):
        # Two sources: one with code (its instrumented object calls into gcov), one that
        # compiles to nothing in this build.
        flags = "-fprofile-use -fprofile-partial-training\n"
        cases = [
            ("no flags file", None, True, None, "no profile flags"),
            ("the training failed", "", True, None, "the profile step failed"),
            ("counts for the code", flags, True, None, None),
            ("no counts for the code", flags, False, None, "no profile counts for search"),
            ("clang's merged profile", "-fprofile-use=%s\n", False, b"data", None),
            ("clang's profile missing", "-fprofile-use=%s\n", False, None, "no profile data"),
        ]
        for what, use_flags, counts, profdata, want in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                out = os.path.join(root, "build", "x")
                write(os.path.join(root, "src", "search.cpp"))
                write(os.path.join(root, "src", "empty.cpp"))
                write(os.path.join(out, "pgo", "obj", "search.o"), b"..__gcov_merge_add..")
                write(os.path.join(out, "pgo", "obj", "empty.o"), b"....")
                profile = os.path.join(out, "pgo", "varnock.profdata")
                if use_flags is not None:
                    write(os.path.join(out, "pgo", "use-flags"),
                          (use_flags.replace("%s", profile)).encode())
                if counts:
                    write(os.path.join(out, "obj", "search.gcda"), b"counts")
                if profdata:
                    write(profile, profdata)
                with mock.patch.object(release, "ROOT", root):
                    got = release.profile_missing(os.path.join("build", "x"))
                if want is None:
                    self.assertIsNone(got)
                else:
                    self.assertIn(want, got or "")


if __name__ == "__main__":
    unittest.main()
