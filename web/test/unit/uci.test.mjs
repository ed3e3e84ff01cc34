import assert from "node:assert/strict";
import { test } from "node:test";
import { Chess } from "chess.js";
import {
  numberLine, parseBestmove, parseInfo, parseOption, pvToSan, scoreText, whitePov, whiteShare,
} from "../../js/uci.js";

test("info lines: fields, bounds, and the pv's trailing space", () => {
  const i = parseInfo(
    "info depth 12 seldepth 18 multipv 2 score cp -35 upperbound nodes 123456 nps 987654 time 125 pv e2e4 e7e5 g1f3 "
  );
  assert.deepEqual(i, {
    depth: 12, seldepth: 18, multipv: 2, score: { cp: -35, bound: "upper" },
    nodes: 123456, nps: 987654, time: 125, pv: ["e2e4", "e7e5", "g1f3"],
  });
  assert.deepEqual(parseInfo("info depth 7"), { depth: 7 });
  assert.deepEqual(parseInfo("info nodes 5 nps 0 time 0"), { nodes: 5, nps: 0, time: 0 });
  assert.deepEqual(parseInfo("info currmove g1f3 currmovenumber 3"), { currmove: "g1f3", currmovenumber: 3 });
  assert.deepEqual(parseInfo("info depth 0 score mate 0"), { depth: 0, score: { mate: 0 } });
  assert.equal(parseInfo("bestmove e2e4"), null);
  assert.equal(parseInfo("information"), null);
});

test("bestmove, with and without ponder, and no legal move", () => {
  assert.deepEqual(parseBestmove("bestmove e7e8q ponder a2a1"), { move: "e7e8q", ponder: "a2a1" });
  assert.deepEqual(parseBestmove("bestmove g1f3"), { move: "g1f3", ponder: null });
  assert.deepEqual(parseBestmove("bestmove (none)"), { move: null, ponder: null });
  assert.deepEqual(parseBestmove("bestmove 0000"), { move: null, ponder: null });
  assert.equal(parseBestmove("info depth 1"), null);
});

test("option lines: names with spaces, empty defaults, bounds", () => {
  assert.deepEqual(parseOption("option name Skill Level type spin default 20 min 0 max 20"), {
    name: "Skill Level", type: "spin", default: "20", min: 0, max: 20,
  });
  assert.deepEqual(parseOption("option name Clear Hash type button"), { name: "Clear Hash", type: "button", default: "" });
  assert.deepEqual(parseOption("option name Book File type string default book.bin"), {
    name: "Book File", type: "string", default: "book.bin",
  });
  assert.equal(parseOption("id name Varnock"), null);
});

test("scores from the side to move become White's view, mates included", () => {
  const cases = [
    // [score from the side to move, side to move, text, White's share of the bar]
    [{ cp: 35 }, "w", "+0.35", (s) => s > 0.5],
    [{ cp: 35 }, "b", "\u22120.35", (s) => s < 0.5],
    [{ cp: 0 }, "b", "0.00", (s) => s === 0.5],
    [{ cp: -120 }, "b", "+1.20", (s) => s > 0.6],
    [{ mate: 3 }, "w", "#3", (s) => s === 1],
    [{ mate: 3 }, "b", "#-3", (s) => s === 0],
    [{ mate: -2 }, "w", "#-2", (s) => s === 0],
    [{ mate: -2 }, "b", "#2", (s) => s === 1],
    // Checkmated already: the side to move has lost.
    [{ mate: 0 }, "w", "#-0", (s) => s === 0],
    [{ mate: 0 }, "b", "#0", (s) => s === 1],
  ];
  for (const [score, turn, text, share] of cases) {
    const pov = whitePov(score, turn);
    assert.equal(scoreText(pov), text, JSON.stringify([score, turn]));
    assert.ok(share(whiteShare(pov)), `bar for ${JSON.stringify([score, turn])}: ${whiteShare(pov)}`);
  }
  // A bound is a bound on the other side's score too.
  assert.equal(whitePov({ cp: 10, bound: "lower" }, "b").bound, "upper");
  assert.equal(whitePov({ cp: 10, bound: "lower" }, "w").bound, "lower");
  assert.equal(scoreText(null), "");
});

test("principal variations in SAN stop at the first move that cannot be played", () => {
  const start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  assert.deepEqual(pvToSan(Chess, start, ["e2e4", "e7e5", "g1f3"]), ["e4", "e5", "Nf3"]);
  assert.deepEqual(pvToSan(Chess, start, ["e2e4", "e2e4", "g1f3"]), ["e4"]);
  assert.deepEqual(pvToSan(Chess, start, ["junk"]), []);
  // Castling in the engine's form (king two squares), promotion with check.
  const castle = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  assert.deepEqual(pvToSan(Chess, castle, ["e1g1", "e8c8"]), ["O-O", "O-O-O"]);
  assert.deepEqual(pvToSan(Chess, "8/4P1k1/8/8/8/8/8/K7 w - - 0 1", ["e7e8q"]), ["e8=Q"]);
});

test("lines carry move numbers from the position's own count", () => {
  assert.equal(numberLine(["e4", "e5", "Nf3"], 1, "w"), "1. e4 e5 2. Nf3");
  assert.equal(numberLine(["Nc6", "Bb5", "a6"], 12, "b"), "12... Nc6 13. Bb5 a6");
  assert.equal(numberLine([], 5, "w"), "");
});
