"""What only the WebAssembly engine does, driven under Node as a console engine (run by
run_node.py, which sets VARNOCK_RUNNER=node, VARNOCK_BIN and VARNOCK_WASM_BUILD)."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "uci"))
import chessrules  # noqa: E402
from driver import BIN, Engine  # noqa: E402

BUILD = os.environ.get("VARNOCK_WASM_BUILD", "")
START = "position startpos moves e2e4 e7e5"


def search(e, depth):
    """Nodes and best move of a search of START to the depth."""
    e.send(START)
    e.send("go depth %d" % depth)
    lines = e.read_until("bestmove", 60)
    nodes = [int(l.split(" nodes ")[1].split()[0]) for l in lines if l.startswith("info nodes")]
    return nodes[-1], lines[-1].split()[1]


def table_engine():
    e = Engine()
    for line in ("setoption name Threads value 1", "setoption name OwnBook value false",
                 "setoption name Hash value 64"):
        e.send(line)
    e.sync()
    return e


@unittest.skipUnless(BIN.endswith(".js"), "tests the WebAssembly engine")
class Tables(unittest.TestCase):
    def test_hash_beyond_the_memory_limit_is_refused_and_the_old_table_kept(self):
        # One thread searches the same way every time: a search that follows another on
        # the same table (whose entries it finds) differs from one on an empty table.
        with table_engine() as control:
            fresh, warm = search(control, 11), search(control, 11)
            self.assertNotEqual(fresh, warm)
        with table_engine() as e:
            self.assertEqual(search(e, 11), fresh)
            # A table of 2 GB is more than one block of WebAssembly's memory can be, one of
            # 8 GB more than 32 bits address: each is refused, and the old table stays.
            e.send("setoption name Hash value 2048")
            e.send("setoption name Hash value 8192")
            self.assertEqual(e.sync(), [])
            self.assertEqual(search(e, 11), warm)
            # A size that fits is had, and the new table is empty.
            e.send("setoption name Hash value 1024")
            e.sync()
            self.assertEqual(search(e, 11), fresh)
            self.assertEqual(e.quit(), 0)
            self.assertEqual(e.stderr_text(),
                             "Failed to allocate 2048 MB for transposition table.\n"
                             "Failed to allocate 8192 MB for transposition table.")


@unittest.skipUnless(BIN.endswith(".js"), "tests the WebAssembly engine")
class Threads(unittest.TestCase):
    def test_threads_beyond_the_build_search_legally(self):
        with Engine() as e:
            e.send("setoption name OwnBook value false")
            e.send("setoption name Threads value 1")
            e.sync()
            one = search(e, 11)
            e.send("setoption name Threads value 4")
            e.send("ucinewgame")
            e.send("setoption name Clear Hash")
            e.sync()
            four = search(e, 11)
            board = chessrules.Board(chessrules.START_FEN)
            board.play("e2e4")
            board.play("e7e5")
            self.assertIn(four[1], board.legal_moves())
            if BUILD == "single":
                # One thread whatever Threads says: the very same search.
                self.assertEqual(four, one)
            self.assertEqual(e.quit(), 0)


if __name__ == "__main__":
    unittest.main()
