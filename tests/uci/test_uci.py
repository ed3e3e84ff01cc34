"""Command loop and options over pipes: identification, option listing, setoption, the
answers to unknown and malformed input, and the process's exit behaviour."""
import re
import shutil
import subprocess
import unittest

from driver import THREADLESS, Engine, allowed_cpus, engine_command, run

AUTHORS = "the Varnock developers"
NAME_RE = r"Varnock  \d{6} 64bit"

# The processors the engine may run on: those of its affinity mask, which it inherits.
CPUS = 1 if THREADLESS else max(1, min(32, len(allowed_cpus())))

# name, type, default, min, max -- in the order the engine creates them.
OPTIONS = [
    ("Use Search Log", "check", "false"),
    ("Search Log Filename", "string", "SearchLog.txt"),
    ("Book File", "string", "book.bin"),
    ("Best Book Move", "check", "false"),
    ("Mobility (Middle Game)", "spin", "100", 0, 200),
    ("Mobility (Endgame)", "spin", "100", 0, 200),
    ("Passed Pawns (Middle Game)", "spin", "100", 0, 200),
    ("Passed Pawns (Endgame)", "spin", "100", 0, 200),
    ("Space", "spin", "100", 0, 200),
    ("Aggressiveness", "spin", "100", 0, 200),
    ("Cowardice", "spin", "100", 0, 200),
    ("Minimum Split Depth", "spin", "7" if CPUS >= 8 else "4", 4, 7),
    ("Maximum Number of Threads per Split Point", "spin", "5", 4, 8),
    ("Threads", "spin", str(CPUS), 1, 32),
    ("Use Sleeping Threads", "check", "false"),
    ("Hash", "spin", "32", 4, 8192),
    ("Clear Hash", "button", None),
    ("Ponder", "check", "true"),
    ("OwnBook", "check", "true"),
    ("MultiPV", "spin", "1", 1, 500),
    ("Skill Level", "spin", "20", 0, 20),
    ("Emergency Move Horizon", "spin", "40", 0, 50),
    ("Emergency Base Time", "spin", "200", 0, 30000),
    ("Emergency Move Time", "spin", "70", 0, 5000),
    ("Minimum Thinking Time", "spin", "20", 0, 5000),
    ("UCI_Chess960", "check", "false"),
    ("UCI_AnalyseMode", "check", "false"),
]


def option_line(opt):
    name, kind, default = opt[:3]
    s = "option name %s type %s" % (name, kind)
    if kind != "button":
        s += " default " + default
    if kind == "spin":
        s += " min %d max %d" % opt[3:5]
    return s


def expected_uci_answer(name):
    return (["id name " + name, "id author " + AUTHORS, ""]
            + [option_line(o) for o in OPTIONS] + ["uciok"])


class Identification(unittest.TestCase):
    def test_banner_then_uci_listing_verbatim(self):
        with Engine() as e:
            banner = e.read_line()
            m = re.fullmatch("(%s) by %s" % (NAME_RE, re.escape(AUTHORS)), banner)
            self.assertTrue(m, banner)
            # The POPCNT note is the only other line the banner may carry.
            e.send("uci")
            got = e.read_until("uciok")
            if got[0] == "Good! CPU has hardware POPCNT.":
                got = got[1:]
            self.assertEqual(got, expected_uci_answer(m.group(1)))
            self.assertEqual(e.quit(), 0)

    def test_setoption_never_changes_the_listed_defaults(self):
        with Engine() as e:
            e.send("setoption name Threads value 1")
            e.send("setoption name Hash value 128")
            e.send("setoption name Ponder value false")
            e.send("uci")
            got = e.read_until("uciok")
            self.assertIn("option name Threads type spin default %d min 1 max 32" % CPUS, got)
            self.assertIn("option name Hash type spin default 32 min 4 max 8192", got)
            self.assertIn("option name Ponder type check default true", got)
            self.assertEqual(e.quit(), 0)

    @unittest.skipUnless(shutil.which("taskset"), "needs taskset")
    def test_defaults_follow_the_cpus_the_engine_may_run_on(self):
        # Pinned to n CPUs, as tournament managers and containers do, the engine defaults
        # to n threads; at 8 or more the split depth rises.
        allowed = allowed_cpus()
        for n in (1, 3, 8):
            if n > len(allowed):
                continue
            cpus = ",".join(str(c) for c in allowed[:n])
            p = subprocess.run(["taskset", "-c", cpus] + engine_command(),
                               input=b"uci\nquit\n",
                               capture_output=True, timeout=30)
            out = p.stdout.decode().splitlines()
            self.assertEqual(p.returncode, 0, cpus)
            n = 1 if THREADLESS else n
            self.assertIn("option name Threads type spin default %d min 1 max 32" % n, out)
            self.assertIn("option name Minimum Split Depth type spin default %d min 4 max 7"
                          % (7 if n >= 8 else 4), out)

    def test_no_banner_with_arguments(self):
        for args in (["xyz"], ["benchmark"], ["bench", "1", "2", "3", "4", "5", "6"]):
            status, out, _ = run(args)
            self.assertEqual(status, 0, args)
            self.assertFalse([l for l in out if l.endswith(" by " + AUTHORS)], (args, out))


class CommandLoop(unittest.TestCase):
    def session(self, lines):
        """Runs the lines (text or bytes) to end of input; returns (status, output lines)."""
        data = b"".join(l if isinstance(l, bytes) else (l + "\n").encode() for l in lines)
        status, out, _ = run(input_text=data.decode("latin-1"), timeout=60)
        return status, [l for l in out[1:] if l != "Good! CPU has hardware POPCNT."]

    # Each input line with the exact lines it must answer (none for a silent command).
    CASES = [
        ("isready", ["readyok"]),
        ("isready now", ["readyok"]),       # words after an argument-less command are ignored
        ("isready\r", ["readyok"]),         # CR-LF line ends
        ("", ["Unknown command: "]),
        ("  ", ["Unknown command: "]),      # trailing blanks are not part of a line
        ("foo \r", ["Unknown command: foo"]),
        ("foo bar", ["Unknown command: foo bar"]),
        ("Quit", ["Unknown command: Quit"]),  # commands are case-sensitive
        ("readyok", ["Unknown command: readyok"]),
        ("setoption name Nonsense value 1", ["No such option: Nonsense"]),
        ("setoption name Mobility(Endgame) value 150", ["No such option: Mobility(Endgame)"]),
        ("setoption name Mobility  (Endgame) value 150", []),  # words, not spaces, count
        ("setoption name Hash value 64", []),
        ("setoption name hash value 64", []),
        ("setoption name HASH value 99999", []),  # out of range: ignored silently
        ("setoption name Book File value my book.bin", []),
        ("setoption name Clear Hash", []),
        ("setoption name Ponder value", []),
        ("setoption name Ponder value yes", []),
        ("setoption", ["No such option: "]),
        ("setoption name", ["No such option: "]),
        ("setoption name value 5", ["No such option: value 5"]),
    ]

    def test_answers_to_simple_commands(self):
        lines = []
        for line, _ in self.CASES:
            lines += [line, "--mark--"]  # its answer marks where each answer ends
        status, out = self.session(lines)
        self.assertEqual(status, 0)
        for line, expected in self.CASES:
            end = out.index("Unknown command: --mark--")
            self.assertEqual(out[:end], expected, repr(line))
            out = out[end + 1:]
        self.assertEqual(out, [])

    def test_uci_with_cr_line_end(self):
        status, out = self.session(["uci\r"])
        self.assertEqual(status, 0)
        self.assertEqual(out, expected_uci_answer(out[0][len("id name "):]))

    def test_quit_ends_reading_and_exit_status_is_zero(self):
        status, out = self.session(["quit now", "isready"])
        self.assertEqual((status, out), (0, []))
        status, out = self.session(["isready"])  # end of input without quit
        self.assertEqual((status, out), (0, ["readyok"]))

    def test_hostile_lines_do_not_break_the_loop(self):
        long_line = "x" * (1 << 20)
        with Engine() as e:
            e.sync()  # past the banner
            e.send(long_line)
            self.assertEqual(e.read_line(30), "Unknown command: " + long_line)
            e.send(b"\x00\x01\xff\xfe binary \x7f\x00 bytes\n")
            self.assertTrue(e.read_line().startswith("Unknown command: "))
            e.send(b"setoption name \xff\x00 value \x01\n")
            self.assertTrue(e.read_line().startswith("No such option: "))
            e.send("setoption name Hash value " + "9" * 5000)
            e.send("setoption " + "name " * 20000)
            self.assertTrue(e.read_line(30).startswith("No such option: "))
            self.assertEqual(e.sync(), [])
            self.assertEqual(e.quit(), 0)


if __name__ == "__main__":
    unittest.main()
