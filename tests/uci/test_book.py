"""Opening book over the protocol: book answers are a bare "bestmove" line (no info, no
ponder move) in the notation of UCI_Chess960; without a usable book move the engine
searches; book files that are missing, empty, garbage, directories or change between
searches never stop the engine."""
import os
import shutil
import tempfile
import unittest

from driver import DATA, Engine, EngineTest

BOOKS = os.path.join(DATA, "books")
START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"


def book(name):
    return os.path.join(BOOKS, name)


def reference_rows():
    with open(book("expected.tsv")) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            name, fen, chess960, best, weighted = line.rstrip("\n").split("\t")
            choices = [] if weighted == "none" else [w.split(":")[0] for w in weighted.split()]
            yield name, fen, chess960, best, choices


class BookTest(EngineTest):
    # The engine runs in an empty directory so that the default "book.bin" of the option
    # is a file that does not exist.
    def start_engine(self):
        self.tmp = tempfile.mkdtemp(prefix="varnock_book_")
        return Engine(cwd=self.tmp)

    def setUp(self):
        super().setUp()
        self.e.send("uci")
        self.e.read_until("uciok")

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def set(self, name, value):
        self.e.send("setoption name %s value %s" % (name, value))

    def go(self, fen, command="go depth 1"):
        """The lines of one search: everything up to and including "bestmove"."""
        self.e.send("position fen " + fen)
        self.e.send(command)
        return self.e.read_until("bestmove", timeout=30)

    def assert_book_answer(self, lines, move, msg=None):
        self.assertEqual(lines, ["bestmove " + move], msg)

    def assert_searched(self, lines, msg=None):
        self.assertTrue(any(l.startswith("info") for l in lines), (msg, lines))
        self.assertRegex(lines[-1], r"^bestmove [a-h][1-8][a-h][1-8][nbrq]?( ponder \S+)?$", msg)

    def test_reference_books(self):
        self.set("Best Book Move", "true")
        for name, fen, chess960, best, _ in reference_rows():
            msg = "%s %s %s" % (name, fen, chess960)
            self.set("UCI_Chess960", chess960)
            self.set("Book File", book(name))
            lines = self.go(fen)
            if best == "none":
                self.assert_searched(lines, msg)
            else:
                self.assert_book_answer(lines, best, msg)

    def test_weighted_choice_draws_every_entry(self):
        self.set("Book File", book("weights-5-10-10.bin"))
        seen = {}
        for _ in range(80):
            lines = self.go(START)
            self.assertEqual(len(lines), 1, lines)
            seen[lines[0]] = seen.get(lines[0], 0) + 1
        # Missing e2e4 (weight 5 of 25) in 80 draws has a chance of about 1 in 60 million.
        self.assertEqual(set(seen), {"bestmove e2e4", "bestmove d2d4", "bestmove g1f3"}, seen)

    def test_weighted_choice_on_reference_books(self):
        for name, fen, chess960, _, choices in reference_rows():
            self.set("UCI_Chess960", chess960)
            self.set("Book File", book(name))
            for _ in range(3):
                lines = self.go(fen)
                if not choices:
                    self.assert_searched(lines, name)
                else:
                    self.assertEqual(len(lines), 1, (name, lines))
                    self.assertIn(lines[0][len("bestmove "):], choices, name)

    def test_own_book_off_searches(self):
        self.set("Book File", book("weights-5-10-10.bin"))
        self.set("OwnBook", "false")
        self.assert_searched(self.go(START))
        self.set("OwnBook", "true")
        self.assertEqual(len(self.go(START)), 1)

    def test_missing_book_is_tried_again_at_the_next_search(self):
        path = os.path.join(self.tmp, "later.bin")
        self.set("Book File", path)
        self.set("Best Book Move", "true")
        self.assert_searched(self.go(START))
        self.assertEqual(self.e.stderr_text() if self.e.proc.poll() is not None else "", "")
        shutil.copy(book("weights-5-10-10.bin"), path)
        self.assert_book_answer(self.go(START), "d2d4")

    def test_changing_book_file_opens_the_new_file(self):
        self.set("Best Book Move", "true")
        self.set("Book File", book("after-e4.bin"))
        self.assert_searched(self.go(START))
        self.assert_book_answer(self.go(AFTER_E4), "c7c5")
        self.set("Book File", book("weights-5-10-10.bin"))
        self.assert_book_answer(self.go(START), "d2d4")
        self.assert_book_answer(self.go(AFTER_E4), "c7c5")
        # The default name, which does not exist here: no book.
        self.set("Book File", "book.bin")
        self.assert_searched(self.go(START))

    def test_unusable_book_files_search_normally(self):
        garbage = os.path.join(self.tmp, "garbage.bin")
        with open(garbage, "wb") as f:
            f.write(bytes((i * 197 + 11) % 256 for i in range(16 * 300 + 5)))
        self.set("Best Book Move", "true")
        for path in (book("empty.bin"), book("short-10-bytes.bin"), garbage, self.tmp, BOOKS,
                     os.path.join(self.tmp, "missing.bin")):
            self.set("Book File", path)
            for fen in (START, AFTER_E4):
                self.assert_searched(self.go(fen), path)
        self.assertIsNone(self.e.proc.poll())

    def test_book_rewritten_shorter_between_searches(self):
        # A GUI replacing the open book with a shorter one: the engine keeps going and
        # picks up the new file.
        path = os.path.join(self.tmp, "changing.bin")
        shutil.copy(book("weights-5-10-10.bin"), path)
        self.set("Book File", path)
        self.set("Best Book Move", "true")
        self.assert_book_answer(self.go(START), "d2d4")
        with open(book("after-e4.bin"), "rb") as src, open(path, "r+b") as dst:
            data = src.read()
            dst.write(data)
            dst.truncate(len(data))
        lines = self.go(AFTER_E4)
        self.assertEqual(lines[-1].split()[0], "bestmove")
        self.assert_book_answer(self.go(AFTER_E4), "c7c5")
        self.assertIsNone(self.e.proc.poll())

    def test_ponder_waits_for_ponderhit_or_stop(self):
        self.set("Book File", book("weights-5-10-10.bin"))
        self.set("Best Book Move", "true")
        for release in ("ponderhit", "stop"):
            self.e.send("position fen " + START)
            self.e.send("go ponder wtime 1000 btime 1000")
            self.assertTrue(self.e.no_output_for(0.5), release)
            self.assertEqual(self.e.sync(), [])  # answers isready while it waits
            self.e.send(release)
            self.assertEqual(self.e.read_until("bestmove"), ["bestmove d2d4"], release)

    def test_quit_while_pondering_on_a_book_move(self):
        self.set("Book File", book("weights-5-10-10.bin"))
        self.set("Best Book Move", "true")
        self.e.send("position fen " + START)
        self.e.send("go ponder wtime 1000 btime 1000")
        self.e.send("quit")
        self.assertEqual(self.e.read_all(), ["bestmove d2d4"])
        self.assertEqual(self.e.wait(), 0)


if __name__ == "__main__":
    unittest.main()
