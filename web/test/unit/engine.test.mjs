import assert from "node:assert/strict";
import { test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { EngineClient, detectFlavour } from "../../js/engine.js";

// A stand-in worker: records the commands, answers uci and isready unless told to hang,
// and lets the test write the engine's other lines.
class FakeWorker {
  constructor(url, { hang = false, fail = false } = {}) {
    this.url = url;
    this.sent = [];
    this.hang = hang;
    if (fail) queueMicrotask(() => this.onerror?.({ message: "cannot load" }));
  }
  postMessage(cmd) {
    this.sent.push(cmd);
    if (this.hang) return;
    if (cmd === "uci")
      this.say("id name Varnock", "option name Hash type spin default 32 min 4 max 8192",
        "option name MultiPV type spin default 1 min 1 max 500", "uciok");
    if (cmd === "isready") this.say("readyok");
  }
  say(...lines) {
    queueMicrotask(() => lines.forEach((l) => this.onmessage?.({ data: l })));
  }
  terminate() {
    this.terminated = true;
  }
}

const threaded = { wasm: true, threads: true, reason: "" };

function client(opts = {}, workerOpts = () => ({})) {
  const workers = [];
  const statuses = [];
  const c = new EngineClient({
    flavour: threaded,
    on: { status: (t, kind) => statuses.push([kind, t]) },
    makeWorker: (url) => {
      const w = new FakeWorker(url, workerOpts(workers.length));
      workers.push(w);
      return w;
    },
    ...opts,
  });
  return { c, workers, statuses };
}

test("a new position stops the old search, drops its lines, and sends ucinewgame and options before go", async () => {
  const { c, workers } = client();
  await c.start();
  const w = workers[0];
  assert.equal(w.url, "engine/varnock.js");
  const seen = [];
  c.search({ fen: "A", go: "infinite", onInfo: (i) => seen.push(["A", i.depth]) });
  await sleep(0);
  w.say("info depth 5 score cp 10 pv e2e4");
  await sleep(0);
  c.setOption("MultiPV", 3);
  c.setOption("Hash", 99999); // above the engine's bound: clamped, not refused
  c.newGame(); // the engine drops ucinewgame during a search, so it waits for the bestmove
  const second = c.search({ fen: "B", go: "infinite", onInfo: (i) => seen.push(["B", i.depth]) });
  await sleep(0);
  assert.equal(w.sent.at(-1), "stop");
  w.say("info depth 6 score cp 11 pv e2e4", "bestmove e2e4");
  await sleep(0);
  await sleep(0);
  const tail = w.sent.slice(w.sent.indexOf("stop") + 1);
  assert.deepEqual(tail, [
    "ucinewgame",
    "setoption name MultiPV value 3",
    "setoption name Hash value 8192",
    "isready",
    "position fen B",
    "go infinite",
  ]);
  w.say("info depth 1 score cp 0 pv d2d4");
  await sleep(0);
  assert.deepEqual(seen, [["A", 5], ["B", 1]]);
  const stopped = c.stop();
  w.say("bestmove d2d4");
  assert.deepEqual(await stopped, { move: "d2d4", ponder: null });
  assert.deepEqual(await second, { move: "d2d4", ponder: null });
  assert.equal(c.stats.stopLatencies.length, 2);
  assert.equal(c.searching, false);
  c.quit();
});

test("an engine that stops answering is restarted and its search asked again", async () => {
  const timing = { pingEvery: 20, pingTimeout: 60, tick: 10, maxRestarts: 2 };
  // The first worker answers uci, then falls silent; the second works.
  const { c, workers, statuses } = client({ timing });
  await c.start();
  workers[0].hang = true;
  let restarted;
  const ready = new Promise((r) => (restarted = r));
  c.on.ready = restarted;
  c.search({ fen: "C", go: "infinite" });
  await ready;
  assert.equal(workers.length, 2);
  assert.ok(workers[0].terminated);
  assert.match(statuses.at(-1)[1], /stopped answering, so it was restarted/);
  await sleep(5);
  assert.deepEqual(workers[1].sent.slice(-2), ["position fen C", "go infinite"]);
  assert.equal(c.stats.restarts, 1);
  c.quit();
});

test("a threaded engine that fails to load gives way to the single-thread one", async () => {
  const { c, workers, statuses } = client({}, (n) => ({ fail: n === 0 }));
  await c.start();
  assert.deepEqual(workers.map((w) => w.url.split("/").pop()), ["varnock.js", "varnock-single.js"]);
  assert.equal(c.stats.flavour, "single");
  assert.equal(statuses[0][0], "warn");
  c.quit();
});

test("the flavour follows isolation and WebAssembly", () => {
  const wasm = { instantiate() {}, Memory: class {} };
  assert.equal(detectFlavour({}).wasm, false);
  assert.equal(detectFlavour({ WebAssembly: wasm }).threads, false);
  assert.equal(detectFlavour({ WebAssembly: wasm, SharedArrayBuffer, crossOriginIsolated: false }).threads, false);
  assert.equal(detectFlavour({ WebAssembly: wasm, SharedArrayBuffer, crossOriginIsolated: true }).threads, true);
  const noShared = { instantiate() {}, Memory: class { constructor() { throw new Error("no"); } } };
  assert.equal(detectFlavour({ WebAssembly: noShared, SharedArrayBuffer, crossOriginIsolated: true }).threads, false);
});
