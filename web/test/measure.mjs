// measure.mjs: the page's figures in headless Chromium: time from opening the page to
// "uciok", the bytes the page's files take on the wire (gzip, each file once), the time from
// "stop" to "bestmove" in both builds, and the threaded build's speed at 1, 2, 3 and 4
// threads on one position (rounds taken in turn, medians reported). Run it pinned to the
// processors it may use: `make web-measure CPU=4-6`.
import { request } from "node:http";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { startServer } from "../serve.mjs";
import { launch } from "./browser/browser.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const engineDir = process.env.VARNOCK_WASM_DIR || join(root, "build/wasm");
const ROUNDS = Number(process.env.ROUNDS || 5);
const SPEED_MS = Number(process.env.SPEED_MS || 6000);
const THREADS = (process.env.THREADS || "1,2,3,4").split(",").map(Number);
const FEN = "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 3 9";

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const isolated = await startServer({ port: 0, engineDir });
const plain = await startServer({ port: 0, engineDir, isolation: false });
const browser = await launch();
const url = (server, path = "/") => `http://127.0.0.1:${server.address().port}${path}`;

function bytes(server, path, gzip) {
  return new Promise((ok, fail) => {
    const headers = gzip ? { "Accept-Encoding": "gzip" } : {};
    const req = request({ host: "127.0.0.1", port: server.address().port, path, headers }, (res) => {
      let n = 0;
      res.on("data", (c) => (n += c.length));
      res.on("end", () => ok(n));
    });
    req.on("error", fail);
    req.end();
  });
}

async function gzipBytes(server, path) {
  return { raw: await bytes(server, path, false), gzip: await bytes(server, path, true) };
}

async function open(server, path = "/", settings = {}) {
  const page = await browser.context.newPage();
  await page.addInitScript((s) => localStorage.setItem("varnock.settings", JSON.stringify(s)), settings);
  const files = new Map();
  page.on("requestfinished", (req) => {
    files.set(new URL(req.url()).pathname, true);
  });
  await page.goto(url(server, path));
  await page.waitForFunction(() => window.varnock?.engine.uciok, null, { timeout: 60000 });
  page.files = files;
  return page;
}

try {
  // Start-up and size.
  const uciok = [];
  let files;
  for (let i = 0; i < ROUNDS; i++) {
    const page = await open(isolated);
    uciok.push(await page.evaluate(() => window.varnock.engine.stats.uciokAt));
    await page.waitForLoadState("networkidle");
    files = page.files;
    await page.close();
  }
  console.log(`uciok after opening the page (threaded build), ms: median ${median(uciok).toFixed(0)} of ${uciok.map((x) => x.toFixed(0)).join(" ")}`);
  // What the server sends for each file the page fetched, gzip as a browser asks for it,
  // and the same for the single-thread build that a page without isolation fetches instead.
  const paths = [...files.keys()].sort();
  const single = ["/engine/varnock-single.js", "/engine/varnock-single.wasm"];
  const sizes = new Map();
  for (const path of [...paths, ...single]) sizes.set(path, await gzipBytes(isolated, path));
  const sum = (list) => list.reduce((a, p) => a + sizes.get(p).gzip, 0);
  for (const [path, { raw, gzip }] of sizes)
    console.log(`  ${String(raw).padStart(8)} raw ${String(gzip).padStart(8)} gzip  ${path}`);
  console.log(`the threaded page's files (gzip): ${sum(paths)} bytes in ${paths.length} files`);
  const singlePage = paths.filter((p) => !p.startsWith("/engine/")).concat(single);
  console.log(`the single-thread page's files (gzip): ${sum(singlePage)} bytes in ${singlePage.length} files`);

  // Stop to bestmove, both builds: analyse for a while, stop, start again.
  for (const [name, server] of [["threaded", isolated], ["single", plain]]) {
    let page;
    try {
      page = await open(server, "/?fen=" + encodeURIComponent(FEN), { multipv: 1 });
    } catch (e) {
      console.log(`stop to bestmove, ${name} page: the engine did not start (${e.message.split("\n")[0]})`);
      continue;
    }
    const flavour = await page.evaluate(() => window.varnock.engine.stats.flavour);
    const times = [];
    for (let i = 0; i < 2 * ROUNDS; i++) {
      await page.waitForFunction(() => window.varnock.engine.searching && window.varnock.state.depth >= 6, null, { timeout: 30000 });
      await page.waitForTimeout(300 + 97 * i);
      await page.click("#analyse");
      await page.waitForFunction(() => !window.varnock.engine.searching, null, { timeout: 30000 });
      times.push(await page.evaluate(() => window.varnock.engine.stats.stopLatencies.at(-1)));
      await page.click("#analyse");
    }
    console.log(`stop to bestmove, ${name} page (${flavour} build), ms: median ${median(times).toFixed(1)}, max ${Math.max(...times).toFixed(1)}`);
    await page.close();
  }

  // Threaded speed, rounds in turn: 1 2 3 4 1 2 3 4 ...
  const speed = new Map(THREADS.map((t) => [t, []]));
  for (let r = 0; r < ROUNDS; r++)
    for (const t of THREADS) {
      const page = await open(isolated, "/?fen=" + encodeURIComponent(FEN), { threads: t, multipv: 1, hash: 64 });
      await page.waitForTimeout(SPEED_MS);
      const nps = await page.evaluate(() => window.varnock.state.nps);
      speed.get(t).push(nps);
      await page.close();
    }
  const one = median(speed.get(THREADS[0]));
  for (const t of THREADS) {
    const m = median(speed.get(t));
    console.log(`threads ${t}: ${(m / 1e6).toFixed(2)} Mnodes/s median (${(m / one).toFixed(2)}x of ${THREADS[0]}), runs ${speed.get(t).map((x) => (x / 1e6).toFixed(2)).join(" ")}`);
  }
} finally {
  await browser.close();
  isolated.close();
  plain.close();
}
