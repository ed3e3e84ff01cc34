"""Drives the engine binary the way a GUI does: pipes, line reads with time-outs, exit status.

The binary comes from $VARNOCK_BIN (set by tests/run_tests.py), else build/release/varnock.
$VARNOCK_RUNNER is put before it on every start: an emulator such as "wine" or
"qemu-aarch64" for a binary of another machine. Tests that an emulator cannot honour (limits
on the address space, which the emulator itself needs) skip under it with their reason.
Under the sanitizer build ($TEST_LIGHT=1) tests should use smaller depths and counts.
"""
import os
import queue
import shlex
import subprocess
import threading
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BIN = os.environ.get("VARNOCK_BIN", os.path.join(ROOT, "build", "release", "varnock"))
RUNNER = shlex.split(os.environ.get("VARNOCK_RUNNER", ""))
LIGHT = os.environ.get("TEST_LIGHT") == "1"
# A build without threads (the single-thread WebAssembly engine, VARNOCK_THREADLESS=1) has
# one processor to offer whatever its affinity mask: its Threads option defaults to 1.
THREADLESS = os.environ.get("VARNOCK_THREADLESS") == "1"
DATA = os.path.join(ROOT, "tests", "data")
# Sanitizer builds run several times slower: scale every time-out.
SLOW = 8.0 if LIGHT else 1.0


def parse_cpus(text):
    """CPU numbers of a taskset-style list such as "0-3,8"."""
    cpus = []
    for part in text.split(","):
        if "-" in part:
            lo, hi = part.split("-")
            cpus += range(int(lo), int(hi) + 1)
        elif part:
            cpus.append(int(part))
    return cpus


def allowed_cpus():
    """The CPUs this process may run on (its affinity mask, which the engine's default
    thread count follows); all of them online where the system has no mask (macOS)."""
    if hasattr(os, "sched_getaffinity"):
        return sorted(os.sched_getaffinity(0))
    return list(range(os.cpu_count() or 1))


def engine_command():
    """What starts the engine: the runner, if any, and the binary (read at each start, so
    that a caller may point BIN elsewhere)."""
    return RUNNER + [BIN]


class EngineTimeout(AssertionError):
    pass


class Engine:
    def __init__(self, args=(), cwd=None, command=None):
        # command: what to start instead of the binary (another build, or one under taskset).
        self.proc = subprocess.Popen(list(command or engine_command()) + list(args),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, cwd=cwd, bufsize=0)
        self.lines = queue.Queue()
        self.errlines = []
        self.log = []
        self._out = threading.Thread(target=self._pump, args=(self.proc.stdout, self.lines.put))
        self._err = threading.Thread(target=self._pump, args=(self.proc.stderr, self.errlines.append))
        self._out.daemon = self._err.daemon = True
        self._out.start()
        self._err.start()

    @staticmethod
    def _pump(stream, sink):
        for raw in iter(stream.readline, b""):
            sink(raw.decode("utf-8", "replace").rstrip("\r\n"))
        sink(None)

    def send(self, line):
        data = line if isinstance(line, bytes) else (line + "\n").encode()
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def close_stdin(self):
        self.proc.stdin.close()

    def read_line(self, timeout=10.0):
        """Next output line, None at end of output; raises EngineTimeout."""
        try:
            line = self.lines.get(timeout=timeout * SLOW)
        except queue.Empty:
            raise EngineTimeout("no output within %.1fs; so far: %r" % (timeout, self.log[-20:]))
        if line is not None:
            self.log.append(line)
        return line

    def read_until(self, pred, timeout=10.0):
        """Lines up to and including the first for which pred(line) (or a prefix str) holds."""
        if isinstance(pred, str):
            prefix = pred
            pred = lambda l: l.startswith(prefix)
        deadline = time.time() + timeout * SLOW
        got = []
        while True:
            left = deadline - time.time()
            if left <= 0:
                raise EngineTimeout("condition not met within %.1fs; got %r" % (timeout, got[-20:]))
            line = self.read_line(left / SLOW)
            if line is None:
                raise EngineTimeout("end of output before condition; got %r" % got[-20:])
            got.append(line)
            if pred(line):
                return got

    def read_all(self, timeout=10.0):
        """Every remaining output line until the engine closes its output."""
        got = []
        while True:
            line = self.read_line(timeout)
            if line is None:
                return got
            got.append(line)

    def no_output_for(self, seconds):
        """True when nothing is printed for the given time."""
        try:
            line = self.lines.get(timeout=seconds)
        except queue.Empty:
            return True
        self.lines.queue.appendleft(line)
        return False

    def sync(self, timeout=10.0):
        """Sends isready and returns the lines printed before readyok."""
        self.send("isready")
        return self.read_until(lambda l: l == "readyok", timeout)[:-1]

    def wait(self, timeout=10.0):
        """Exit status; kills the process and raises on a time-out."""
        try:
            return self.proc.wait(timeout=timeout * SLOW)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise EngineTimeout("engine did not exit within %.1fs" % timeout)

    def quit(self, timeout=10.0):
        try:
            self.send("quit")
        except (BrokenPipeError, OSError):
            pass
        return self.wait(timeout)

    def stderr_text(self):
        self._err.join(timeout=5)
        return "\n".join(l for l in self.errlines if l is not None)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        # The pumps read byte by byte: closing a pipe under a pump that is still reading frees
        # its descriptor number, the next engine's pipe can get the same number, and the old
        # pump then steals that engine's first bytes ("eadyok"). Once the process is gone the
        # pumps see the end of output; only a pump that has ended lets its pipe be closed.
        for pump, stream in ((self._out, self.proc.stdout), (self._err, self.proc.stderr)):
            pump.join(timeout=5)
            if not pump.is_alive():
                try:
                    stream.close()
                except OSError:
                    pass

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass


def run(args=(), input_text="", timeout=30.0):
    """Runs the binary to completion; returns (status, stdout lines, stderr text)."""
    p = subprocess.run(engine_command() + list(args), input=input_text.encode(),
                       capture_output=True, timeout=timeout * SLOW)
    return (p.returncode, p.stdout.decode("utf-8", "replace").splitlines(),
            text_of(p.stderr))


def text_of(raw):
    """Decoded output. A Windows program writes in text mode, CR LF at each line end, which
    a GUI reads as it reads LF: so do the tests. Elsewhere a CR is the engine's own."""
    text = raw.decode("utf-8", "replace")
    return text.replace("\r\n", "\n") if BIN.lower().endswith(".exe") else text


class EngineTest(unittest.TestCase):
    """One engine process per test, past its banner, with the OPTIONS of the class set
    (setoption name -> value, in order); at the end "quit" must give exit status 0.
    Subclasses that need another start (a working directory, a handshake) override
    start_engine."""

    OPTIONS = {}

    def start_engine(self):
        return Engine()

    def setUp(self):
        self.e = self.start_engine()
        for name, value in self.OPTIONS.items():
            self.e.send("setoption name %s value %s" % (name, value))
        self.e.sync()  # past the banner and the options

    def tearDown(self):
        self.assertEqual(self.e.quit(), 0)
        self.e.close()

    def answer(self, *commands):
        """Sends the commands; returns what they printed (up to an isready round trip)."""
        for c in commands:
            self.e.send(c)
        return self.e.sync()

    def fen(self):
        """The FEN of the command position, from the d command."""
        fens = [l[len("Fen is: "):] for l in self.answer("d") if l.startswith("Fen is: ")]
        self.assertEqual(len(fens), 1)
        return fens[0]

