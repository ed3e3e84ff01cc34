// game.js: the game on the board, as the rules library sees it. A start position and a line
// of moves with a cursor; the board shows the position at the cursor, the arrow keys move it,
// and a move made there replaces whatever followed. FEN and PGN go in and out here.
// Chess is the rules library's class, passed in so that Node's tests use the same code.

export const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The castling rights of a FEN that the pieces allow: king and rook on their first squares.
function castlingRights(board, rights) {
  const at = (sq, type, color) => {
    const p = board.get(sq);
    return p && p.type === type && p.color === color;
  };
  const home = { K: ["e1", "h1", "w"], Q: ["e1", "a1", "w"], k: ["e8", "h8", "b"], q: ["e8", "a8", "b"] };
  const kept = [...rights].filter((r) => home[r] && at(home[r][0], "k", home[r][2]) && at(home[r][1], "r", home[r][2]));
  return kept.join("") || "-";
}

export class Game {
  constructor(Chess, fen = START_FEN) {
    this.Chess = Chess;
    this.reset(fen);
  }

  // A new game from fen; throws with the reason when the FEN is not a legal position.
  reset(fen = START_FEN) {
    const board = new this.Chess(fen.trim());
    // The engine refuses what the library lets pass (a castling right without its king and
    // rook at home, the side not to move in check) and would analyse some other position.
    const fields = board.fen().split(" ");
    fields[2] = castlingRights(board, fields[2]);
    const opponent = fields.slice();
    opponent[1] = fields[1] === "w" ? "b" : "w";
    opponent[3] = "-";
    if (new this.Chess(opponent.join(" ")).inCheck())
      throw new Error("the side not to move is in check");
    this.startFen = new this.Chess(fields.join(" ")).fen();
    this.moves = []; // { san, uci, fen } where fen is the position after the move
    this.headers = {};
    this.cursor = 0; // number of moves played on the board
  }

  // Loads a PGN (its first game); throws when the library cannot read it, leaving the game as it was.
  loadPgn(pgn) {
    const board = new this.Chess();
    board.loadPgn(pgn);
    const history = board.history({ verbose: true });
    this.startFen = history.length ? history[0].before : board.fen();
    this.moves = history.map((m) => ({ san: m.san, uci: m.lan, fen: m.after }));
    this.headers = { ...board.getHeaders() };
    this.cursor = this.moves.length;
  }

  fen() {
    return this.cursor === 0 ? this.startFen : this.moves[this.cursor - 1].fen;
  }

  // The position at the cursor, replayed from the start so that the library sees the
  // repetitions too.
  board() {
    const board = new this.Chess(this.startFen);
    for (let i = 0; i < this.cursor; i++) board.move(this.moves[i].uci);
    return board;
  }

  turn() {
    return this.fen().split(" ")[1];
  }

  fullmove() {
    return Number(this.fen().split(" ")[5]) || 1;
  }

  // Legal destinations from each square, in the board widget's form: Map(from -> [to...]).
  dests() {
    const dests = new Map();
    for (const m of this.board().moves({ verbose: true })) {
      // The four promotions share one destination.
      if (!dests.has(m.from)) dests.set(m.from, []);
      if (!dests.get(m.from).includes(m.to)) dests.get(m.from).push(m.to);
    }
    return dests;
  }

  // True when from-to is a pawn reaching the last rank, so the player must pick a piece.
  isPromotion(from, to) {
    return this.board()
      .moves({ verbose: true })
      .some((m) => m.from === from && m.to === to && m.promotion);
  }

  // Plays a move at the cursor: { from, to, promotion } or a UCI/SAN text. Moves after the
  // cursor are dropped. Returns the move ({ san, uci, fen }) or null when it is not legal.
  play(move) {
    const board = this.board();
    let m;
    try {
      m = board.move(move);
    } catch {
      return null;
    }
    const entry = { san: m.san, uci: m.lan, fen: board.fen() };
    this.moves.splice(this.cursor, this.moves.length, entry);
    this.cursor++;
    return entry;
  }

  goTo(ply) {
    this.cursor = Math.max(0, Math.min(this.moves.length, ply));
    return this.cursor;
  }

  // The last move played on the board, for highlighting: [from, to] or undefined.
  lastMove() {
    if (this.cursor === 0) return undefined;
    const u = this.moves[this.cursor - 1].uci;
    return [u.slice(0, 2), u.slice(2, 4)];
  }

  // The whole game as PGN, whatever the cursor. A game that starts elsewhere than the usual
  // start position carries SetUp and FEN tags so that other programs can replay it.
  pgn() {
    const board = new this.Chess(this.startFen);
    for (const [k, v] of Object.entries(this.headers))
      if (k !== "SetUp" && k !== "FEN") board.setHeader(k, v);
    if (this.startFen !== START_FEN) {
      board.setHeader("SetUp", "1");
      board.setHeader("FEN", this.startFen);
    }
    for (const m of this.moves) board.move(m.uci);
    return board.pgn();
  }

  // How the game at the cursor has ended, as text, or "" while it goes on.
  result() {
    const b = this.board();
    if (b.isCheckmate()) return b.turn() === "w" ? "Black wins by checkmate" : "White wins by checkmate";
    if (b.isStalemate()) return "Draw by stalemate";
    if (b.isInsufficientMaterial()) return "Draw: insufficient material";
    if (b.isThreefoldRepetition()) return "Draw by repetition";
    if (b.isDraw()) return "Draw by the fifty-move rule";
    return "";
  }
}
