// uci.js: the engine's text protocol as plain data. Parses the lines a UCI engine writes
// (info, bestmove, option) and turns scores and principal variations into what a chess player
// reads: White's point of view, pawns with a sign, mates as "#n", moves in SAN.
// No DOM and no worker here, so all of it runs under Node's test runner.

const INFO_NUMBERS = new Set([
  "depth", "seldepth", "multipv", "nodes", "nps", "time", "hashfull", "currmovenumber", "tbhits",
]);

// An "info" line as an object, or null for any other line. Numbers stay numbers; the score is
// { cp } or { mate } from the side to move, with bound "lower"/"upper" when the line says so;
// pv is the list of moves (the engine ends its pv with a space, which is no move).
export function parseInfo(line) {
  const t = line.trim().split(/\s+/);
  if (t[0] !== "info") return null;
  const info = {};
  for (let i = 1; i < t.length; i++) {
    const key = t[i];
    if (INFO_NUMBERS.has(key)) {
      const n = Number(t[i + 1]);
      if (Number.isFinite(n)) info[key] = n;
      i++;
    } else if (key === "score") {
      const kind = t[i + 1];
      const n = Number(t[i + 2]);
      if ((kind === "cp" || kind === "mate") && Number.isFinite(n)) info.score = { [kind]: n };
      i += 2;
      if (t[i + 1] === "lowerbound" || t[i + 1] === "upperbound") {
        if (info.score) info.score.bound = t[i + 1] === "lowerbound" ? "lower" : "upper";
        i++;
      }
    } else if (key === "pv") {
      info.pv = t.slice(i + 1).filter((m) => m.length > 0);
      break;
    } else if (key === "currmove") {
      info.currmove = t[++i];
    } else if (key === "string") {
      info.string = t.slice(i + 1).join(" ");
      break;
    }
  }
  return info;
}

// "bestmove e2e4 ponder e7e5" -> { move, ponder }; "bestmove (none)" or "bestmove 0000" (no
// legal move) gives move null.
export function parseBestmove(line) {
  const t = line.trim().split(/\s+/);
  if (t[0] !== "bestmove") return null;
  const real = (m) => (uciToMove(m) ? m : null);
  return { move: real(t[1]), ponder: t[2] === "ponder" ? real(t[3]) : null };
}

// "option name Hash type spin default 32 min 4 max 8192" -> { name, type, default, min, max }.
// Names may hold spaces ("Skill Level"), so the keywords split the line.
export function parseOption(line) {
  const m = /^option name (.+?) type (\S+)(?: default ?(.*?))?(?: min (-?\d+))?(?: max (-?\d+))?\s*$/.exec(
    line.trim()
  );
  if (!m) return null;
  const opt = { name: m[1], type: m[2], default: m[3] ?? "" };
  if (m[4] !== undefined) opt.min = Number(m[4]);
  if (m[5] !== undefined) opt.max = Number(m[5]);
  return opt;
}

// UCI scores are from the side to move; the page shows White's view. A mate score of 0 means
// the side to move is already mated, so its sign comes from whose turn it is, not from n.
// Result: { cp } or { mate: moves, white: true when White is the one mating }.
export function whitePov(score, turn) {
  if (!score) return null;
  const flip = turn === "b";
  if (score.mate !== undefined) {
    const winning = score.mate > 0; // the side to move mates
    return { mate: Math.abs(score.mate), white: winning !== flip, bound: score.bound };
  }
  const cp = flip ? -score.cp : score.cp;
  const bound = score.bound && flip ? (score.bound === "lower" ? "upper" : "lower") : score.bound;
  return { cp: cp === 0 ? 0 : cp, bound };
}

// White's-view score as text: "+0.35", "-1.20", "0.00", "#3" (White mates in 3), "#-2".
export function scoreText(pov) {
  if (!pov) return "";
  if (pov.mate !== undefined) return pov.white ? `#${pov.mate}` : `#-${pov.mate}`;
  const v = (pov.cp / 100).toFixed(2);
  return pov.cp > 0 ? `+${v}` : pov.cp < 0 ? v.replace("-", "\u2212") : "0.00";
}

// The share of the evaluation bar that is White's, 0..1. Centipawns pass through a logistic
// curve so that a pawn or two moves the bar visibly and a won position fills it.
export function whiteShare(pov) {
  if (!pov) return 0.5;
  if (pov.mate !== undefined) return pov.white ? 1 : 0;
  return 1 / (1 + Math.exp(-0.004 * pov.cp));
}

// "e7e8q" -> { from: "e7", to: "e8", promotion: "q" }.
export function uciToMove(uci) {
  const m = /^([a-h][1-8])([a-h][1-8])([qrbn])?$/.exec(uci || "");
  return m ? { from: m[1], to: m[2], promotion: m[3] } : null;
}

// Plays a list of UCI moves from fen with the rules library and returns their SAN, stopping
// at the first move that is not legal there (a line of an old search must never show moves
// that cannot be played on the board). Chess is the library's class.
export function pvToSan(Chess, fen, pv) {
  const board = new Chess(fen);
  const san = [];
  for (const uci of pv || []) {
    const m = uciToMove(uci);
    if (!m) break;
    try {
      san.push(board.move(m).san);
    } catch {
      break;
    }
  }
  return san;
}

// SAN moves with move numbers, as a player writes a line: "12. Nf3 Nc6 13. Bb5" or, when
// Black moves first, "12... Nc6 13. Bb5". fullmove and turn are those of the first move.
export function numberLine(san, fullmove, turn) {
  const out = [];
  let n = fullmove;
  let white = turn === "w";
  san.forEach((m, i) => {
    if (white) out.push(`${n}. ${m}`);
    else out.push(i === 0 ? `${n}... ${m}` : m);
    if (!white) n++;
    white = !white;
  });
  return out.join(" ");
}

// Nodes per second as a player reads it: "850 n/s", "1.24 Mn/s".
export function speedText(nps) {
  if (!Number.isFinite(nps)) return "";
  if (nps >= 1e6) return `${(nps / 1e6).toFixed(2)} Mn/s`;
  if (nps >= 1e3) return `${(nps / 1e3).toFixed(0)} kn/s`;
  return `${nps} n/s`;
}
