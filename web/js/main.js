// main.js: the view. Wires the board widget, the panels and the keyboard to the game model
// (game.js) and the engine client (engine.js); what the engine says reaches the page only
// through the client's parsed objects.
import { Chessground } from "chessground";
import { Chess } from "chess.js";
import { EngineClient, detectFlavour } from "./engine.js";
import { Game, START_FEN } from "./game.js";
import { numberLine, pvToSan, scoreText, speedText, uciToMove, whitePov, whiteShare } from "./uci.js";

const $ = (id) => document.getElementById(id);
const SETTINGS_KEY = "varnock.settings";

const settings = loadSettings();
const game = new Game(Chess);
const state = {
  mode: "analyse", // or "play"
  analysing: true,
  orientation: "white",
  lines: [], // per MultiPV line: { depth, pov, san, uci }
  depth: null,
  nps: null,
  searchFen: null,
  pendingPromotion: null,
};

const board = Chessground($("board"), {
  movable: { free: false, showDests: true, events: { after: onBoardMove } },
  premovable: { enabled: false },
  draggable: { showGhost: true },
  drawable: { enabled: true, visible: true },
  highlight: { lastMove: true, check: true },
});

// The widget keeps the board's place on the screen from its last redraw; a message above it
// or a panel that wraps moves it without a resize, so every press measures it afresh.
for (const kind of ["mousedown", "touchstart"])
  $("board").addEventListener(kind, () => board.state.dom.bounds.clear(), { capture: true, passive: true });

const flavour = detectFlavour();
const engine = new EngineClient({
  flavour,
  on: {
    status: (text, kind) => showStatus(text, kind),
    message: (line) => showStatus(`Engine: ${line}`, "warn"),
    ready: () => {
      showBuild();
      refresh();
    },
  },
});
// The tests and the curious read the page's state here.
window.varnock = { engine, game, state, board, settings };
// Loading the engine takes longest; it starts before the rest of the page is set up.
const started = engine.start();

// ----- settings -----

function loadSettings() {
  const defaults = { threads: null, hash: 64, multipv: 2, skill: 20, movetime: 1000, side: "w" };
  try {
    return { ...defaults, ...JSON.parse(localStorage.getItem(SETTINGS_KEY) || "{}") };
  } catch {
    return defaults;
  }
}

function saveSettings() {
  try {
    localStorage.setItem(SETTINGS_KEY, JSON.stringify(settings));
  } catch {}
}

function bindSettings() {
  $("hash").value = String(settings.hash);
  $("multipv").value = String(settings.multipv);
  $("skill").value = String(settings.skill);
  $("skill-out").value = String(settings.skill);
  $("movetime").value = String(settings.movetime);
  $("side").value = settings.side;
  // A value kept from an older page that the lists no longer offer falls back to the default.
  for (const id of ["hash", "multipv", "movetime", "side"])
    if ($(id).selectedIndex < 0) {
      $(id).selectedIndex = Math.max(0, [...$(id).options].findIndex((o) => o.defaultSelected));
      settings[id] = id === "side" ? $(id).value : Number($(id).value);
    }
  // The engine settings restart the analysis with the new values; the game settings apply
  // to the engine's next move.
  const changed = (key, parse, restart) => (e) => {
    settings[key] = parse(e.target.value);
    saveSettings();
    if (key === "skill") $("skill-out").value = String(settings.skill);
    if (restart && state.mode === "analyse") refresh();
  };
  const threads = (v) => {
    const input = $("threads");
    const n = Math.min(Number(input.max) || 1, Math.max(1, Math.round(Number(v)) || 1));
    input.value = String(n);
    return n;
  };
  $("hash").addEventListener("change", changed("hash", Number, true));
  $("multipv").addEventListener("change", changed("multipv", Number, true));
  $("threads").addEventListener("change", changed("threads", threads, true));
  $("skill").addEventListener("input", changed("skill", Number));
  $("movetime").addEventListener("change", changed("movetime", Number));
  $("side").addEventListener("change", changed("side", String));
}

// Threads: the engine's default is the processor count the browser reports; the field allows
// up to that count (a browser gives no more cores than it reports).
function bindThreads() {
  const opt = engine.option("Threads");
  const input = $("threads");
  if (!opt || !engine.threaded) {
    input.value = "1";
    input.max = "1";
    input.disabled = true;
    return;
  }
  const cores = Math.min(opt.max, Math.max(1, navigator.hardwareConcurrency || 1));
  input.max = String(Math.max(cores, Number(opt.default) || 1));
  input.disabled = false;
  settings.threads = Math.min(settings.threads || Number(opt.default) || 1, Number(input.max));
  input.value = String(settings.threads);
}

function applyOptions(forPlay) {
  if (engine.threaded && settings.threads) engine.setOption("Threads", settings.threads);
  engine.setOption("Hash", settings.hash);
  engine.setOption("MultiPV", forPlay ? 1 : settings.multipv);
  engine.setOption("Skill Level", forPlay ? settings.skill : 20);
  // No opening book file exists in the page; the engine would look for one at every go.
  engine.setOption("OwnBook", "false");
}

// ----- messages -----

function showStatus(text, kind = "info") {
  const el = $("status");
  el.textContent = text;
  el.className = kind;
}

function showBuild() {
  const el = $("build");
  if (engine.dead) {
    el.textContent = "Engine: not running";
    el.className = "badge";
    el.dataset.flavour = "none";
    return;
  }
  const threaded = engine.threaded;
  el.textContent = threaded
    ? `Engine: threaded build (${settings.threads || 1} of ${$("threads").max} threads)`
    : "Engine: single-thread build";
  el.className = "badge " + (threaded ? "threaded" : "single");
  el.dataset.flavour = engine.stats.flavour;
}

// ----- the board and the game -----

function turnColor() {
  return game.turn() === "w" ? "white" : "black";
}

function humanToMove() {
  return state.mode !== "play" || game.turn() === settings.side;
}

function drawBoard() {
  const fen = game.fen();
  const over = game.result() !== "";
  const inCheck = game.board().inCheck();
  board.set({
    fen,
    turnColor: turnColor(),
    orientation: state.orientation,
    lastMove: game.lastMove(),
    check: inCheck ? turnColor() : false,
    movable: {
      color: over || !humanToMove() ? undefined : turnColor(),
      dests: over || !humanToMove() ? new Map() : game.dests(),
    },
  });
  $("evalbar").classList.toggle("flipped", state.orientation === "black");
  $("fen").value = fen;
  const link = new URL(location.href);
  link.search = fen === START_FEN ? "" : "?fen=" + encodeURIComponent(fen);
  $("link").href = link.href;
  $("result").textContent = game.result();
  drawMoveList();
}

function drawMoveList() {
  const list = $("movelist");
  list.replaceChildren();
  const startFull = Number(game.startFen.split(" ")[5]) || 1;
  const blackFirst = game.startFen.split(" ")[1] === "b";
  game.moves.forEach((m, i) => {
    const ply = i + (blackFirst ? 1 : 0);
    if (ply % 2 === 0 || i === 0) {
      const num = document.createElement("li");
      num.className = "num";
      num.textContent = `${startFull + Math.floor(ply / 2)}.` + (ply % 2 ? ".." : "");
      list.append(num);
    }
    const li = document.createElement("li");
    const b = document.createElement("button");
    b.textContent = m.san;
    b.dataset.ply = String(i + 1);
    if (i + 1 === game.cursor) b.className = "current";
    b.addEventListener("click", () => goTo(i + 1));
    li.append(b);
    list.append(li);
  });
  list.querySelector(".current")?.scrollIntoView({ block: "nearest" });
}

function onBoardMove(from, to) {
  if (game.isPromotion(from, to)) {
    state.pendingPromotion = { from, to };
    $("promotion").hidden = false;
    $("promotion").querySelector("button").focus();
    return;
  }
  playMove({ from, to });
}

function choosePromotion(piece) {
  const p = state.pendingPromotion;
  state.pendingPromotion = null;
  $("promotion").hidden = true;
  if (p && piece) playMove({ ...p, promotion: piece });
  else drawBoard(); // cancelled: the pawn goes back
}

function playMove(move) {
  if (!game.play(move)) {
    drawBoard();
    return;
  }
  refresh();
}

function goTo(ply) {
  if (state.mode === "play") return; // a game in progress is not stepped through
  game.goTo(ply);
  refresh();
}

// ----- analysis -----

function clearLines() {
  state.lines = [];
  state.depth = null;
  state.nps = null;
  $("lines").replaceChildren();
  $("depth").textContent = "–";
  $("nps").textContent = "";
  $("score").textContent = "–";
  setBar(null);
  board.setAutoShapes([]);
}

function setBar(pov) {
  const share = whiteShare(pov);
  $("evalbar-white").style.height = `${(share * 100).toFixed(1)}%`;
  $("evalbar-text").textContent = pov ? scoreText(pov) : "";
}

function onInfo(fen, info) {
  if (info.nps !== undefined) {
    state.nps = info.nps;
    $("nps").textContent = speedText(info.nps);
  }
  if (!info.pv || !info.pv.length || !info.score) return;
  const turn = fen.split(" ")[1];
  const san = pvToSan(Chess, fen, info.pv);
  if (!san.length) return;
  const idx = (info.multipv || 1) - 1;
  const pov = whitePov(info.score, turn);
  state.lines[idx] = { depth: info.depth, pov, san, uci: info.pv.slice(0, san.length) };
  state.depth = info.depth;
  if (state.mode === "play") {
    $("depth").textContent = String(info.depth);
    return;
  }
  const fullmove = Number(fen.split(" ")[5]) || 1;
  const ol = $("lines");
  const shown = Math.min(state.lines.length, settings.multipv);
  while (ol.children.length > shown) ol.lastChild.remove();
  for (let i = 0; i < shown; i++) {
    const line = state.lines[i];
    if (!line) continue;
    let li = ol.children[i];
    if (!li) {
      li = document.createElement("li");
      ol.append(li);
    }
    li.innerHTML = "";
    const b = document.createElement("b");
    b.textContent = scoreText(line.pov) + (line.pov.bound ? (line.pov.bound === "lower" ? "≥" : "≤") : "");
    li.append(b, " ", numberLine(line.san, fullmove, turn));
    li.dataset.uci = line.uci.join(" ");
    li.title = li.textContent; // the whole line, where the panel cuts it short
  }
  const best = state.lines[0];
  if (best) {
    $("depth").textContent = String(best.depth);
    $("score").textContent = scoreText(best.pov);
    setBar(best.pov);
    const m = uciToMove(best.uci[0]);
    if (m) board.setAutoShapes([{ orig: m.from, dest: m.to, brush: "paleGreen" }]);
  }
}

function analyse() {
  const fen = game.fen();
  clearLines();
  state.searchFen = fen;
  if (game.result()) {
    engine.stop();
    return;
  }
  applyOptions(false);
  engine.search({ fen, go: "infinite", onInfo: (info) => onInfo(fen, info) });
}

// ----- playing -----

function enginePlays() {
  const fen = game.fen();
  clearLines();
  state.searchFen = fen;
  applyOptions(true);
  $("play-status").textContent = "Varnock is thinking…";
  engine.search({
    fen,
    go: `movetime ${settings.movetime}`,
    onInfo: (info) => onInfo(fen, info),
    onBestmove: (best) => {
      if (state.mode !== "play" || game.fen() !== fen) return;
      if (best.move && game.play(uciToMove(best.move))) refresh();
    },
  });
}

function startPlay(fromStart) {
  if (fromStart) game.reset();
  else game.moves.splice(game.cursor); // the game goes on from the position on the board
  engine.newGame();
  state.mode = "play";
  state.orientation = settings.side === "w" ? "white" : "black";
  $("endplay").hidden = false;
  $("play").hidden = true;
  document.body.dataset.mode = "play";
  refresh();
}

function endPlay() {
  state.mode = "analyse";
  $("endplay").hidden = true;
  $("play").hidden = false;
  document.body.dataset.mode = "analyse";
  $("play-status").textContent = "";
  refresh();
}

// Everything that follows a change of the position, the mode or a setting.
function refresh() {
  drawBoard();
  if (engine.dead || !engine.uciok) return;
  showBuild();
  if (state.mode === "play") {
    const over = game.result();
    if (over) {
      engine.stop();
      $("play-status").textContent = over;
    } else if (!humanToMove()) enginePlays();
    else {
      engine.stop();
      clearLines();
      $("play-status").textContent = `Your move (${settings.side === "w" ? "White" : "Black"})`;
    }
    return;
  }
  if (state.analysing) analyse();
  else engine.stop();
}

function setAnalysing(on) {
  state.analysing = on;
  const b = $("analyse");
  b.setAttribute("aria-pressed", String(on));
  b.textContent = on ? "Stop" : "Analyse";
  if (state.mode === "analyse") refresh();
}

// ----- input -----

function bindControls() {
  $("first").addEventListener("click", () => goTo(0));
  $("prev").addEventListener("click", () => goTo(game.cursor - 1));
  $("next").addEventListener("click", () => goTo(game.cursor + 1));
  $("last").addEventListener("click", () => goTo(game.moves.length));
  $("flip").addEventListener("click", () => {
    state.orientation = state.orientation === "white" ? "black" : "white";
    drawBoard();
  });
  $("analyse").addEventListener("click", () => setAnalysing(!state.analysing));
  $("play").addEventListener("click", () => startPlay(false));
  $("newgame").addEventListener("click", () => startPlay(true));
  $("endplay").addEventListener("click", endPlay);
  for (const b of $("promotion").querySelectorAll("button"))
    b.addEventListener("click", () => choosePromotion(b.dataset.piece));
  $("fen-load").addEventListener("click", () => loadFen($("fen").value));
  $("fen").addEventListener("keydown", (e) => e.key === "Enter" && loadFen($("fen").value));
  $("pgn-load").addEventListener("click", () => {
    try {
      game.loadPgn($("pgn").value);
      showStatus(`Loaded a game of ${game.moves.length} moves.`);
      if (state.mode === "play") endPlay();
      else refresh();
    } catch (e) {
      showStatus(`That PGN could not be read: ${e.message}`, "error");
    }
  });
  $("pgn-export").addEventListener("click", () => {
    $("pgn").value = game.pgn();
    $("pgn").select();
  });
  document.addEventListener("keydown", (e) => {
    if (e.target.closest?.("input, textarea, select")) return;
    if (state.pendingPromotion && e.key === "Escape") return choosePromotion("");
    const keys = {
      ArrowLeft: () => goTo(game.cursor - 1),
      ArrowRight: () => goTo(game.cursor + 1),
      Home: () => goTo(0),
      End: () => goTo(game.moves.length),
      f: () => $("flip").click(),
    };
    if (keys[e.key]) {
      e.preventDefault();
      keys[e.key]();
    }
  });
}

function loadFen(fen) {
  try {
    game.reset(fen);
  } catch (e) {
    showStatus(`That FEN is not a legal position: ${e.message}`, "error");
    return false;
  }
  showStatus("");
  if (state.mode === "play") endPlay();
  else refresh();
  return true;
}

// ----- start -----

bindSettings();
bindControls();
const linked = new URLSearchParams(location.search).get("fen");
if (linked) loadFen(linked);
drawBoard();
if (!flavour.threads && flavour.wasm) showStatus(flavour.reason, "warn");
started.then(
  () => {
    bindThreads();
    showBuild();
    refresh();
  },
  () => showBuild()
);
