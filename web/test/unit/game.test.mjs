import assert from "node:assert/strict";
import { test } from "node:test";
import { Chess } from "chess.js";
import { Game, START_FEN } from "../../js/game.js";

test("moves at the cursor replace what followed; illegal moves change nothing", () => {
  const g = new Game(Chess);
  for (const m of ["e2e4", "e7e5", "g1f3"]) assert.ok(g.play(m));
  assert.equal(g.goTo(1), 1);
  assert.equal(g.play("d7d5").san, "d5");
  assert.deepEqual(g.moves.map((m) => m.san), ["e4", "d5"]);
  assert.equal(g.play("e1e3"), null);
  assert.equal(g.play({ from: "e4", to: "e6" }), null);
  assert.equal(g.moves.length, 2);
  assert.deepEqual(g.lastMove(), ["d7", "d5"]);
  assert.equal(g.goTo(99), 2);
  assert.equal(g.goTo(-1), 0);
  assert.equal(g.fen(), START_FEN);
});

test("promotion needs a choice; the chosen piece is played", () => {
  const g = new Game(Chess, "8/4P1k1/8/8/8/8/8/K7 w - - 0 1");
  assert.ok(g.isPromotion("e7", "e8"));
  assert.ok(!g.isPromotion("a1", "a2"));
  assert.deepEqual(g.dests().get("e7"), ["e8"]);
  assert.equal(g.play({ from: "e7", to: "e8", promotion: "n" }).san, "e8=N+");
});

test("PGN in and out, from the start and from a set-up position", () => {
  const g = new Game(Chess);
  g.loadPgn('[Event "Club"]\n[White "A"]\n[Black "B"]\n\n1. e4 e5 2. Nf3 {a comment} Nc6 (2... d6) 3. Bb5 a6 *');
  assert.deepEqual(g.moves.map((m) => m.san), ["e4", "e5", "Nf3", "Nc6", "Bb5", "a6"]);
  assert.equal(g.cursor, 6);
  assert.match(g.pgn(), /\[Event "Club"\]/);
  assert.match(g.pgn(), /1\. e4 e5 2\. Nf3 Nc6 3\. Bb5 a6/);

  const fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
  const h = new Game(Chess, fen);
  h.play("f1b5");
  h.play("a7a6");
  const again = new Game(Chess);
  again.loadPgn(h.pgn());
  assert.equal(again.startFen, fen);
  assert.deepEqual(again.moves.map((m) => m.san), ["Bb5", "a6"]);
});

test("a FEN the engine would refuse is mended or refused here", () => {
  // A castling right whose rook has gone is dropped; the others stay.
  assert.equal(new Game(Chess, "4k2r/8/8/8/8/8/8/R3K3 w KQkq - 0 1").startFen, "4k2r/8/8/8/8/8/8/R3K3 w Qk - 0 1");
  assert.equal(new Game(Chess, "4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1").startFen, "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  // Counters may be left out.
  assert.equal(new Game(Chess, "4k3/8/8/8/8/8/8/4K3 b - -").startFen, "4k3/8/8/8/8/8/8/4K3 b - - 0 1");
  assert.throws(() => new Game(Chess, "4k3/4Q3/8/8/8/8/8/4K3 w - - 0 1"), /not to move is in check/);
});

test("a PGN or FEN that cannot be read leaves the game as it was", () => {
  const g = new Game(Chess);
  g.play("e2e4");
  assert.throws(() => g.loadPgn("1. e4 e5 2. Ke3 Nc6 *"));
  assert.throws(() => g.reset("not a fen"));
  assert.throws(() => g.reset("8/8/8/8/8/8/8/8 w - - 0 1"));
  assert.deepEqual(g.moves.map((m) => m.san), ["e4"]);
});

test("the end of a game, repetition included", () => {
  const mate = new Game(Chess);
  for (const m of ["f2f3", "e7e5", "g2g4", "d8h4"]) mate.play(m);
  assert.equal(mate.result(), "Black wins by checkmate");
  assert.equal(new Game(Chess, "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1").result(), "Draw by stalemate");
  const rep = new Game(Chess);
  for (let i = 0; i < 2; i++) for (const m of ["g1f3", "g8f6", "f3g1", "f6g8"]) rep.play(m);
  assert.equal(rep.result(), "Draw by repetition");
  assert.equal(new Game(Chess).result(), "");
});
