"""The x86-64-v3 flavour (MARCH=x86-64-v3 PEXT=1) on processors with and without the
instructions it was built for, emulated by qemu-user's processor models: on an older one it
names what is missing and exits with status 1 before any of its code for the newer level
runs; on one that has them it plays as the portable build does.

Builds the flavour itself (OPT=plain: the optimisation does not matter here); release only."""
import os
import re
import shutil
import subprocess
import unittest

from driver import BIN, ROOT, RUNNER, Engine, allowed_cpus

FLAVOUR = os.environ.get("VARNOCK_FLAVOUR", "release")
QEMU = shutil.which("qemu-x86_64")
JOBS = os.environ.get("JOBS") or str(len(allowed_cpus()))
OLD_CPU = "Nehalem"   # x86-64-v2: POPCNT and SSE4.2, no AVX, no BMI
NEW_CPU = "Haswell"   # x86-64-v3


def search(command):
    """The last info line with a PV and the bestmove line of a short depth-limited search,
    without speed and time, which differ from run to run (and under the emulator)."""
    with Engine(command=command) as e:
        e.send("uci")
        e.read_until("uciok", timeout=60)
        e.send("setoption name Threads value 1")
        e.send("position startpos moves e2e4 e7e5 g1f3")
        e.send("go depth 7")
        lines = e.read_until("bestmove", timeout=120)
        e.quit(timeout=60)
    infos = [l for l in lines if l.startswith("info") and " nodes " in l and " pv " in l]
    best = [l for l in lines if l.startswith("bestmove")]
    info = re.sub(r" (nps|time) \d+", "", infos[-1]) if infos else None
    return info, (best[-1] if best else None)


@unittest.skipUnless(FLAVOUR == "release", "builds a flavour of the release engine")
@unittest.skipIf(RUNNER, "builds this machine's engine from the tree, not the given binary")
@unittest.skipUnless(QEMU, "qemu-x86_64 (qemu-user) is not installed")
class LevelFlavour(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        out = os.path.join("build", "test-x86-64-v3")
        r = subprocess.run(["make", "-s", "-j" + JOBS, "OPT=plain", "MARCH=x86-64-v3", "PEXT=1",
                            "OUT=" + out, "EXE=", "engine"], cwd=ROOT, capture_output=True,
                           text=True)
        if r.returncode != 0:
            raise AssertionError("the x86-64-v3 build failed:\n" + r.stderr[-3000:])
        cls.binary = os.path.join(ROOT, out, "varnock")

    def run_on(self, cpu, text):
        return subprocess.run([QEMU, "-cpu", cpu, self.binary], input=text, capture_output=True,
                              text=True, timeout=300)

    def test_an_older_processor_is_told_what_it_lacks_and_the_program_exits(self):
        r = self.run_on(OLD_CPU, "uci\nquit\n")
        self.assertEqual(r.returncode, 1, r.stderr[-2000:])
        self.assertEqual(r.stdout, "")  # not even the banner: no code of the newer level ran
        message = [l for l in r.stderr.splitlines() if l.startswith("This Varnock build")]
        self.assertEqual(len(message), 1, r.stderr[-2000:])
        self.assertIn("x86-64-v3", message[0])
        for name in ("AVX2", "BMI2", "FMA"):
            self.assertIn(" " + name, message[0])
        self.assertNotIn("POPCNT", message[0])  # this one the old processor has
        self.assertIn("Use the portable x86-64 build.", message[0])

    def test_a_processor_of_the_level_searches_as_the_portable_build(self):
        info, best = search([QEMU, "-cpu", NEW_CPU, self.binary])
        self.assertIsNotNone(info)
        self.assertEqual((info, best), search([BIN]))


if __name__ == "__main__":
    unittest.main()
