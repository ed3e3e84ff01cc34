// The analysis page in headless Chromium against the real engine build (build/wasm, or
// VARNOCK_WASM_DIR): loading isolated and not, analysis, moves by drag and by click,
// promotion, stop, PGN, and a game against the engine. Screenshots go to build/web-artifacts.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { mkdirSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { Chess } from "chess.js";
import { startServer } from "../../serve.mjs";
import { launch } from "./browser.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
const artifacts = process.env.WEB_ARTIFACTS || join(root, "build/web-artifacts");
mkdirSync(artifacts, { recursive: true });
const engineDir = process.env.VARNOCK_WASM_DIR || join(root, "build/wasm");

let isolated, plain, browser;
before(async () => {
  isolated = await startServer({ port: 0, engineDir });
  plain = await startServer({ port: 0, engineDir, isolation: false });
  browser = await launch();
});
after(async () => {
  await browser?.close();
  isolated?.close();
  plain?.close();
});

const url = (server, path = "/") => `http://127.0.0.1:${server.address().port}${path}`;

// A page with its errors collected; a test fails on any script error in the page.
async function open(server, path, { settings } = {}) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  if (settings)
    await page.addInitScript((s) => localStorage.setItem("varnock.settings", JSON.stringify(s)), settings);
  // Bytes on the wire per file; engine threads fetch the same scripts again, which a cache
  // serves in a real browser, so each file counts once.
  const transfers = new Map();
  page.on("requestfinished", async (req) => {
    const sizes = await req.sizes().catch(() => null);
    if (sizes) transfers.set(req.url(), sizes.responseBodySize + sizes.responseHeadersSize);
  });
  await page.goto(url(server, path));
  const failed = new Promise((_, fail) => page.once("pageerror", fail));
  failed.catch(() => {}); // a later error is in page.errors
  await Promise.race([
    failed,
    page.waitForFunction(() => window.varnock?.engine.uciok || window.varnock?.engine.dead, null, { timeout: 30000 }),
  ]);
  const status = await page.locator("#status").textContent();
  assert.ok(await page.evaluate(() => window.varnock.engine.uciok), `the engine did not start: ${status}`);
  page.errors = errors;
  page.transfers = transfers;
  return page;
}

const waitFor = (page, fn, arg, timeout = 30000) => page.waitForFunction(fn, arg, { timeout, polling: 50 });

// The centre of a square in page coordinates, for either orientation.
async function square(page, sq) {
  const box = await page.locator("#board").boundingBox();
  const white = (await page.evaluate(() => window.varnock.state.orientation)) === "white";
  const f = sq.charCodeAt(0) - 97;
  const r = Number(sq[1]) - 1;
  const col = white ? f : 7 - f;
  const row = white ? 7 - r : r;
  return { x: box.x + ((col + 0.5) * box.width) / 8, y: box.y + ((row + 0.5) * box.height) / 8 };
}

async function drag(page, from, to) {
  const a = await square(page, from);
  const b = await square(page, to);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(b.x, b.y, { steps: 8 });
  await page.mouse.up();
}

async function click(page, from, to) {
  for (const sq of [from, to]) {
    const p = await square(page, sq);
    await page.mouse.click(p.x, p.y);
  }
}

// Every move of the line is legal from fen.
function assertLegalLine(fen, uci) {
  const board = new Chess(fen);
  for (const m of uci)
    assert.doesNotThrow(() => board.move({ from: m.slice(0, 2), to: m.slice(2, 4), promotion: m[4] }), `${m} in ${fen}`);
}

test("the page loads isolated, the threaded engine answers, and the files stay small", async () => {
  const page = await open(isolated, "/");
  const s = await page.evaluate(() => ({
    isolated: crossOriginIsolated,
    ...window.varnock.engine.stats,
    build: document.getElementById("build").dataset.flavour,
  }));
  assert.equal(s.isolated, true);
  assert.equal(s.flavour, "threaded");
  assert.equal(s.build, "threaded");
  console.log(`# uciok ${s.uciokAt.toFixed(0)} ms after the page opened (worker start ${s.startMs.toFixed(0)} ms)`);
  await waitFor(page, () => window.varnock.state.lines[0]?.depth >= 8);
  await page.waitForLoadState("networkidle");
  const total = [...page.transfers.values()].reduce((a, b) => a + b, 0);
  console.log(`# ${page.transfers.size} files, ${total} bytes compressed`);
  assert.ok(total < 1.5 * 1024 * 1024, `${total} bytes`);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("a shared link analyses its position to depth 12 with legal lines", async () => {
  const fen = "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 3 9";
  const page = await open(isolated, "/?fen=" + encodeURIComponent(fen), { settings: { multipv: 3 } });
  await waitFor(page, () => window.varnock.state.lines[0]?.depth >= 12 && window.varnock.state.lines.length >= 3, null, 90000);
  const s = await page.evaluate(() => ({ fen: window.varnock.game.fen(), lines: window.varnock.state.lines }));
  assert.equal(s.fen, fen);
  for (const line of s.lines) assertLegalLine(fen, line.uci);
  assert.equal(await page.locator("#lines li").count(), 3);
  await page.screenshot({ path: join(artifacts, "analysing.png") });
  await page.close();

  // A mate in one, shown as a mate and drawn as the arrow.
  const mate = "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4";
  const p2 = await open(isolated, "/?fen=" + encodeURIComponent(mate));
  await waitFor(p2, () => window.varnock.state.lines[0]?.depth >= 12);
  assert.equal(await p2.evaluate(() => window.varnock.state.lines[0].uci[0]), "h5f7");
  assert.equal(await p2.locator("#score").textContent(), "#1");
  assert.equal(await p2.locator("#board svg line").count(), 1);
  await p2.close();
});

test("a dragged move restarts the analysis; stop ends it; the arrow keys step back", async () => {
  const page = await open(isolated, "/");
  await waitFor(page, () => window.varnock.state.lines[0]?.depth >= 6);
  await drag(page, "g1", "f3");
  await waitFor(page, () => window.varnock.game.moves.length === 1);
  const after = await page.evaluate(() => window.varnock.game.fen());
  assert.match(after, /5N2/);
  // Every line shown now starts with a Black move from the new position.
  await waitFor(page, (fen) => window.varnock.state.searchFen === fen && window.varnock.state.lines[0]?.depth >= 6, after);
  const lines = await page.evaluate(() => window.varnock.state.lines);
  for (const l of lines) assertLegalLine(after, l.uci);

  await page.click("#analyse");
  await waitFor(page, () => !window.varnock.engine.searching, null, 5000);
  const depth = await page.evaluate(() => window.varnock.state.depth);
  await page.waitForTimeout(500);
  assert.equal(await page.evaluate(() => window.varnock.state.depth), depth);
  assert.equal(await page.locator("#analyse").textContent(), "Analyse");

  await page.keyboard.press("ArrowLeft");
  assert.equal(await page.evaluate(() => window.varnock.game.cursor), 0);
  assert.equal(await page.evaluate(() => window.varnock.engine.searching), false);
  await page.keyboard.press("ArrowRight");
  assert.equal(await page.evaluate(() => window.varnock.game.cursor), 1);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("an engine that stops answering is restarted and the analysis goes on", async () => {
  const page = await open(isolated, "/");
  await waitFor(page, () => window.varnock.state.lines[0]?.depth >= 6);
  await page.evaluate(() => window.varnock.engine.worker.terminate());
  await waitFor(page, () => window.varnock.engine.stats.restarts === 1, null, 20000);
  assert.match(await page.locator("#status").textContent(), /stopped answering, so it was restarted/);
  await waitFor(page, () => window.varnock.engine.searching && window.varnock.state.lines[0]?.depth >= 6);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("a link with a broken FEN, or a browser without WebAssembly, gets a plain message", async () => {
  const page = await open(isolated, "/?fen=" + encodeURIComponent("rnbqkbnr/pppppppp/8/8 w"));
  assert.match(await page.locator("#status").textContent(), /not a legal position/);
  assert.equal(await page.evaluate(() => window.varnock.game.moves.length), 0);
  await page.close();

  const bare = await browser.context.newPage();
  await bare.addInitScript(() => delete window.WebAssembly);
  await bare.goto(url(isolated, "/"));
  await bare.locator("#status.error").waitFor();
  assert.match(await bare.locator("#status").textContent(), /cannot run WebAssembly/);
  assert.equal(await bare.locator("#build").getAttribute("data-flavour"), "none");
  // The board still works without an engine.
  await drag(bare, "e2", "e4");
  await waitFor(bare, () => window.varnock.game.moves.length === 1);
  await bare.close();
});

test("a pawn reaching the last rank asks which piece it becomes", async () => {
  const fen = "8/4P1k1/8/8/8/8/8/K7 w - - 0 1";
  const page = await open(isolated, "/?fen=" + encodeURIComponent(fen));
  await drag(page, "e7", "e8");
  await page.locator("#promotion").waitFor({ state: "visible" });
  await page.click('#promotion button[data-piece="n"]');
  await waitFor(page, () => window.varnock.game.moves.length === 1);
  assert.equal(await page.evaluate(() => window.varnock.game.moves[0].san), "e8=N+");
  assert.equal(await page.locator("#promotion").isVisible(), false);
  await page.close();
});

test("a PGN loads into the move list and can be stepped through and written out", async () => {
  const page = await open(isolated, "/");
  const pgn = '[Event "Test"]\n\n1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 a6 *';
  await page.fill("#pgn", pgn);
  await page.click("#pgn-load");
  await waitFor(page, () => window.varnock.game.moves.length === 10);
  assert.equal(await page.locator("#movelist button").count(), 10);
  assert.equal(await page.locator("#movelist button.current").textContent(), "a6");
  await page.locator("#board").click({ position: { x: 5, y: 5 } }); // focus off the text box
  await page.keyboard.press("Home");
  await page.keyboard.press("ArrowRight");
  assert.equal(await page.locator("#movelist button.current").textContent(), "e4");
  await page.click("#pgn-export");
  assert.match(await page.inputValue("#pgn"), /5\. Nc3 a6/);
  await page.fill("#pgn", "1. e4 e5 2. Ke3 *");
  await page.click("#pgn-load");
  assert.match(await page.locator("#status").textContent(), /could not be read/);
  assert.equal(await page.evaluate(() => window.varnock.game.moves.length), 10);
  await page.close();
});

test("a game against the engine gets legal replies", async () => {
  const page = await open(isolated, "/", { settings: { movetime: 500, skill: 5, side: "w" } });
  await page.click("#newgame");
  const mine = ["e2e4", "d2d4", "g1f3"];
  for (let i = 0; i < mine.length; i++) {
    const legal = await page.evaluate((m) => window.varnock.game.dests().get(m.slice(0, 2))?.includes(m.slice(2)), mine[i]);
    if (!legal) break; // the engine's reply took the square away: the game goes on without it
    await click(page, mine[i].slice(0, 2), mine[i].slice(2, 4));
    await waitFor(page, (n) => window.varnock.game.moves.length === n, 2 * i + 2, 15000);
  }
  const g = await page.evaluate(() => ({ start: window.varnock.game.startFen, moves: window.varnock.game.moves.map((m) => m.uci) }));
  assert.ok(g.moves.length >= 4);
  assertLegalLine(g.start, g.moves);
  assert.equal(await page.evaluate(() => document.body.dataset.mode), "play");
  await page.screenshot({ path: join(artifacts, "playing.png") });
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("on a phone-sized screen the board takes moves by touch", async () => {
  const phone = await browser.browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
  const page = await phone.newPage();
  await page.goto(url(isolated, "/"));
  await page.waitForFunction(() => window.varnock?.engine.uciok, null, { timeout: 30000 });
  for (const sq of ["e2", "e4"]) {
    const p = await square(page, sq);
    await page.touchscreen.tap(p.x, p.y);
  }
  await waitFor(page, () => window.varnock.game.moves.length === 1);
  const box = await page.locator("#board").boundingBox();
  assert.ok(box.x >= 0 && box.x + box.width <= 390, `board at ${box.x}..${box.x + box.width}`);
  await page.screenshot({ path: join(artifacts, "phone.png"), fullPage: true });
  await phone.close();
});

test("without the isolation headers the page runs the single-thread engine, and it still stops", async () => {
  const page = await open(plain, "/");
  const s = await page.evaluate(() => ({ isolated: crossOriginIsolated, flavour: window.varnock.engine.stats.flavour }));
  assert.deepEqual(s, { isolated: false, flavour: "single" });
  assert.match(await page.locator("#status").textContent(), /not cross-origin isolated/);
  assert.equal(await page.locator("#build").getAttribute("data-flavour"), "single");
  await waitFor(page, () => window.varnock.state.lines[0]?.depth >= 8);
  await page.screenshot({ path: join(artifacts, "single-thread.png") });
  await page.click("#analyse");
  await waitFor(page, () => !window.varnock.engine.searching, null, 5000);
  const ms = await page.evaluate(() => window.varnock.engine.stats.stopLatencies.at(-1));
  console.log(`# single-thread stop to bestmove ${ms.toFixed(1)} ms`);
  assert.deepEqual(page.errors, []);
  await page.close();
});
